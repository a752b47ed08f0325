#include "scheme_colours.h"

#include <cmath>

namespace SchemeColours {

namespace {

QColor mixed(const QColor& a, const QColor& b, float aShare) {
    const float bShare = 1.0f - aShare;
    return QColor::fromRgbF(aShare * a.redF() + bShare * b.redF(), aShare * a.greenF() + bShare * b.greenF(),
                            aShare * a.blueF() + bShare * b.blueF());
}

// WCAG's relative luminance.
double luminance(QRgb rgb) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

}  // namespace

QPalette darkPalette() {
    // The page (base) lighter than the window around it: Fusion outlines fields, radio buttons
    // and frames in the window's colour darkened, which then still shows on the page.
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor base(0x2b, 0x2b, 0x2b);
    const QColor button(0x3a, 0x3a, 0x3a);
    const QColor text(0xe6, 0xe6, 0xe6);
    const QColor disabledText(0x8a, 0x8a, 0x8a);
    QPalette p(text, button, QColor(0x4a, 0x4a, 0x4a), QColor(0x20, 0x20, 0x20), QColor(0x2f, 0x2f, 0x2f),
               text, Qt::white, base, window);
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    p.setColor(QPalette::Shadow, QColor(0x14, 0x14, 0x14));
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x25, 0x66, 0xa8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x6c, 0xb4, 0xee));
    p.setColor(QPalette::LinkVisited, QColor(0xb4, 0x9c, 0xee));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    // Fusion lightens a button's face; a disabled one starts darker, so that the firmware
    // information's text keeps its contrast on it.
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0x2a, 0x2a, 0x2a));
    return p;
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

void keepDisabledTextReadable(QPalette& palette, const QPalette& application) {
    palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                     mixed(application.color(QPalette::Active, QPalette::ButtonText),
                           application.color(QPalette::Disabled, QPalette::Button), 0.65f));
}

QImage logoFor(const QImage& logo, const QPalette& palette) {
    if (!isDark(palette) || logo.isNull()) {
        return logo;
    }
    QImage inked = logo.convertToFormat(QImage::Format_ARGB32);
    const QRgb ink = palette.color(QPalette::WindowText).rgb();
    for (int y = 0; y < inked.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(inked.scanLine(y));
        for (int x = 0; x < inked.width(); ++x) {
            // The lettering is dark; the accent is bright enough to stay as it is.
            if (qAlpha(line[x]) > 0 && luminance(line[x]) < 0.1) {
                line[x] = (ink & 0x00ffffff) | (line[x] & 0xff000000);
            }
        }
    }
    return inked;
}

}  // namespace SchemeColours
