// The window in the desktop's light and dark schemes, as a player sees it: every text stands out
// from the pixels actually behind it by WCAG's 4.5 : 1, and the logo and the curve plot's frame
// stay visible.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cmath>
#include <map>

#include "color_scheme_source.h"
#include "main_form_rig.h"
#include "picture_box.h"
#include "window_scheme.h"

namespace {

using Scheme = ColorSchemeSource::Scheme;

double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour covering most of the area: what lies behind a text.
QColor commonest(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000u];
        }
    }
    return QColor(std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                      return a.second < b.second;
                  })->first);
}

// The pixel that stands out most from `background`.
QColor boldest(const QImage& image, const QRect& area, const QColor& background) {
    QColor best = background;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c(image.pixel(x, y));
            if (contrast(c, background) > contrast(best, background)) {
                best = c;
            }
        }
    }
    return best;
}

// A text of the window: where it is drawn and the widget whose palette paints it.
struct Text {
    QString name;
    const QWidget* painter;
    QRect area;  // in window coordinates
};

QRect areaIn(const QWidget& window, const QWidget& w, const QRect& part) {
    return part.translated(w.mapTo(&window, QPoint(0, 0))) & window.rect();
}

// Shown and not lying under another control, as the connect hint does under the pages.
bool seen(const QWidget& window, const QWidget& w) {
    if (!w.isVisibleTo(&window)) {
        return false;
    }
    const QWidget* top = window.childAt(w.mapTo(&window, w.rect().center()));
    return top == &w || w.isAncestorOf(top);
}

std::vector<Text> shownTexts(const QWidget& window) {
    std::vector<Text> texts;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || !seen(window, *w)) {
            continue;
        }
        if (qobject_cast<const QLabel*>(w) || qobject_cast<const QRadioButton*>(w)) {
            texts.push_back({w->objectName(), w, areaIn(window, *w, w->rect())});
        } else if (qobject_cast<const QPushButton*>(w)) {
            texts.push_back({w->objectName(), w, areaIn(window, *w, w->rect().adjusted(3, 3, -3, -3))});
        } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
            texts.push_back({w->objectName(), w,
                             areaIn(window, *w, QRect(0, 0, group->width(), group->fontMetrics().height()))});
        } else if (qobject_cast<const QAbstractSpinBox*>(w)) {
            const auto* edit = w->findChild<QLineEdit*>();
            texts.push_back({w->objectName(), edit, areaIn(window, *edit, edit->rect())});
        }
    }
    return texts;
}

void expectEveryTextReadable(QWidget& window, const char* scheme) {
    QApplication::processEvents();
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const std::vector<Text> texts = shownTexts(window);
    ASSERT_GE(texts.size(), 5u);
    for (const Text& t : texts) {
        SCOPED_TRACE(QStringLiteral("%1 in the %2 scheme").arg(t.name, QLatin1String(scheme)).toStdString());
        const QPalette::ColorGroup group = !t.painter->isEnabled()       ? QPalette::Disabled
                                           : t.painter->isActiveWindow() ? QPalette::Active
                                                                         : QPalette::Inactive;
        const QColor ink = t.painter->palette().color(group, t.painter->foregroundRole());
        const QColor background = commonest(shot, t.area);
        EXPECT_GE(contrast(ink, background), 4.5)
            << ink.name().toStdString() << " on " << background.name().toStdString();
        // The text is drawn in that colour, not hidden or painted over.
        EXPECT_GE(contrast(boldest(shot, t.area, background), background), 4.5);
    }
}

class WindowSchemeTest : public MainFormTest {
protected:
    void TearDown() override {
        desktop_.setScheme(Scheme::NoPreference);  // the desktop's palette back for the next test
        scheme_.reset();
        MainFormTest::TearDown();
    }
    // The desktop's wish, followed while the window runs.
    void follow() { scheme_ = std::make_unique<WindowScheme>(desktop_); }
    void set(Scheme scheme) { desktop_.setScheme(scheme); }
    // A window with `units` connected, its scheme switched while it is shown.
    void expectReadableInEveryScheme(int units);

    FixedColorSchemeSource desktop_;

private:
    std::unique_ptr<WindowScheme> scheme_;
};

const struct {
    Scheme wish;
    const char* name;
} kSchemes[] = {
    {Scheme::NoPreference, "light"}, {Scheme::PreferDark, "dark"}, {Scheme::PreferLight, "light"}};

void WindowSchemeTest::expectReadableInEveryScheme(int units) {
    follow();
    MainForm& f = start(units);
    ASSERT_TRUE(pumpUntil([&] { return units == 0 || allConfigured(); }));
    f.show();
    for (const auto& s : kSchemes) {
        set(s.wish);
        expectEveryTextReadable(f, s.name);
    }
}

TEST_F(WindowSchemeTest, EveryTextOfAUnitsPageStandsOutInEveryScheme) {
    expectReadableInEveryScheme(1);
}

TEST_F(WindowSchemeTest, TheConnectHintAndTheTopButtonsStandOutInEveryScheme) {
    expectReadableInEveryScheme(0);
}

TEST_F(WindowSchemeTest, ADarkWishGivesADarkPageWithTheGraphsDrawnOnIt) {
    follow();
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    f.show();
    for (const auto& s : kSchemes) {
        SCOPED_TRACE(s.name);
        set(s.wish);
        QApplication::processEvents();
        const QImage page = f.ui.unitTabs->currentWidget()->grab().toImage();
        const bool dark = s.wish == Scheme::PreferDark;
        EXPECT_EQ(luminance(commonest(page, page.rect())) < 0.2, dark)
            << commonest(page, page.rect()).name().toStdString() << "";

        // The curve plot's frame, in the column where the box draws it, against the box's ground.
        const QImage curve = f.ui.brakeCurveGraph->grab().toImage();
        const QColor ground = commonest(curve, curve.rect());
        EXPECT_EQ(ground, commonest(page, page.rect())) << "the plot lies on the page's colour";
        EXPECT_GE(contrast(commonest(curve, QRect(10, 0, 1, curve.height() - 12)), ground), 4.5);

        // The logo's lettering against the window.
        const QImage logo = f.ui.logoBox->grab().toImage();
        const QColor behind = commonest(logo, logo.rect());
        EXPECT_GE(contrast(boldest(logo, logo.rect(), behind), behind), 4.5);
    }
}

TEST_F(WindowSchemeTest, ADarkDesktopPaletteStaysAndALightWishLeavesItAlone) {
    const QPalette light = QApplication::palette();
    QPalette desktopDark = light;
    desktopDark.setColor(QPalette::Window, QColor(0x20, 0x24, 0x28));
    desktopDark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
    QApplication::setPalette(desktopDark);
    follow();
    for (const Scheme wish : {Scheme::PreferDark, Scheme::PreferLight, Scheme::NoPreference}) {
        set(wish);
        EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0x20, 0x24, 0x28));
    }
    QApplication::setPalette(light);
}

}  // namespace
