/*
 * Paints a fixed layout of pedal boxes from synthetic readings and repaints only the pixels that
 * move. A precise 25 ms timer calls beat, which turns elapsed time into one cosine wave per pedal
 * and hands each BoxPainter its pedal's reading. The painter compares that reading with the last
 * one and asks the window to update only the rectangles that differ. paintEvent then fills the
 * background outside the boxes and lets each box paint the part of the exposed region it covers,
 * clipped and translated to box coordinates. Each painter caches glyphs, advances and, for curves,
 * a plot image.
 */
#include "floor_window.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStaticText>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int kBeatMilliseconds = 25;
// The simulated units' pedals move at these speeds.
constexpr double kWaveHertz[] = {0.21, 0.37, 0.53};

const QColor kGray(211, 211, 211);
const QColor kLightBlue(58, 180, 230);
const QColor kFrame(100, 100, 100);
const QColor kLive(224, 224, 224);

// "50.00% - 32768 (RAW: 65535)", as plain characters: nothing to allocate or lay out.
struct Label {
    std::array<char, 40> characters{};
    int length = 0;

    static Label of(double processed, double raw) {
        Label label;
        // The value is kept as hundredths of a percent. A processed value of 0.5 gives 5000,
        // printed as "50.00%", then lround(0.5 * 65535) = 32768. A raw value of 1.0 prints 65535.
        const long hundredths = std::lround(processed * 10000);
        label.length = std::snprintf(label.characters.data(), label.characters.size(),
                                     "%ld.%02ld%% - %ld (RAW: %ld)", hundredths / 100, hundredths % 100,
                                     std::lround(processed * 65535), std::lround(raw * 65535));
        return label;
    }
};

}  // namespace

class FloorWindow::BoxPainter {
public:
    // Prepares one QStaticText and one advance for each printable ASCII character, so labels are
    // drawn and measured character by character with no string layout.
    BoxPainter(const Box& box, const QFont& font) : kind_(box.kind), pedal_(box.pedal), place_(box.place) {
        const QFontMetricsF metrics(font);
        textHeight_ = static_cast<int>(std::ceil(metrics.height()));
        for (char c = ' '; c <= '~'; ++c) {
            QStaticText& glyph = glyphs_[static_cast<size_t>(c)];
            glyph.setText(QString(QLatin1Char(c)));
            glyph.setTextFormat(Qt::PlainText);
            glyph.prepare(QTransform(), font);
            advances_[static_cast<size_t>(c)] = metrics.horizontalAdvance(QLatin1Char(c));
        }
    }

    int pedal() const { return pedal_; }
    const QRect& place() const { return place_; }

    // Asks `window` to repaint the pixels the new readings change.
    void showReadings(const Readings& to, QWidget& window) {
        // Offsets are in box coordinates and are moved into window coordinates by place_. Empty
        // rectangles are skipped, so an unchanged reading requests nothing.
        const auto repaint = [&](int x, int y, int w, int h) {
            if (w > 0 && h > 0) {
                window.update(place_.x() + x, place_.y() + y, w, h);
            }
        };
        const auto repaintColumnsBetween = [&](int a, int b) {
            // A full-height strip between the old and new edge. An edge that moves from 100 to 120
            // repaints columns 100 to 119.
            repaint(std::min(a, b), 0, std::abs(a - b), height());
        };
        switch (kind_) {
            case Kind::DeadZone: {
                repaintColumnsBetween(barEdge(readings_), barEdge(to));
                const Label label = Label::of(to.raw, to.raw);
                // A change of length moves the centring of the whole text, so the whole text band
                // is repainted. Otherwise only the cells of characters that differ are repainted,
                // placed by the new label's advances.
                if (label_.length != label.length) {
                    repaint(0, 0, width(), textHeight_ + 4);
                } else {
                    qreal x = leftOf(label);
                    for (size_t i = 0; i < static_cast<size_t>(label.length); ++i) {
                        if (label.characters[i] != label_.characters[i]) {
                            const QRect cell = cellAt(x, label.characters[i]);
                            repaint(cell.x(), cell.y(), cell.width(), cell.height());
                        }
                        x += advanceOf(label.characters[i]);
                    }
                }
                // label_ must hold the new text here, because paint draws label_ when the update
                // arrives.
                label_ = label;
                break;
            }
            case Kind::Input:
                repaintColumnsBetween(barEdge(readings_), barEdge(to));
                break;
            case Kind::Output: {
                // The output bar grows upward from the bottom, so the band between the old and new
                // top edges is the part that changes.
                const int from = outputEdge(readings_);
                const int at = outputEdge(to);
                repaint(0, std::min(from, at), width(), std::abs(from - at));
                break;
            }
            case Kind::Curve: {
                const QPoint from = liveCross(readings_);
                const QPoint at = liveCross(to);
                // For both the old and new cross, 5-pixel bands centred on its vertical and
                // horizontal lines are repainted, covering the 2-pixel antialiased pen.
                if (from != at) {
                    for (const QPoint p : {from, at}) {
                        repaint(p.x() - 2, 0, 5, height());
                        repaint(0, p.y() - 2, width(), 5);
                    }
                }
                break;
            }
        }
        // Saved only after the rectangles are computed, since they need the old readings.
        readings_ = to;
    }

    // Paints the part of the box that `region` (in box coordinates) covers; the painter's origin
    // lies on the box's corner.
    void paint(QPainter& painter, const QRegion& region, const QColor& background) {
        // Fills use the bounding rectangle. The clip region set in paintEvent keeps them inside
        // the exposed region.
        const QRect part = region.boundingRect();
        switch (kind_) {
            case Kind::DeadZone:
                painter.fillRect(part, kGray);
                painter.fillRect(QRect(0, 0, barEdge(readings_), height()) & part, kLightBlue);
                drawLabel(painter, region);
                break;
            case Kind::Input:
                painter.fillRect(part, Qt::white);
                painter.fillRect(QRect(0, 0, barEdge(readings_), height()) & part, kLightBlue);
                break;
            case Kind::Output:
                painter.fillRect(part, Qt::white);
                painter.fillRect(QRect(0, outputEdge(readings_), width(), height()) & part, kLightBlue);
                break;
            case Kind::Curve:
                drawCurve(painter, part, background);
                return;  // no frame
        }
        // The frame is redrawn only when the painted part reaches the outer one-pixel ring.
        // Updates wholly inside the frame skip it.
        if (!QRect(1, 1, width() - 2, height() - 2).contains(part)) {
            painter.setPen(kFrame);
            painter.drawRect(0, 0, width() - 1, height() - 1);
        }
    }

private:
    int width() const { return place_.width(); }
    int height() const { return place_.height(); }
    // The dead-zone and input bars both end at the reading, there being no dead zone.
    int barEdge(const Readings& r) const { return static_cast<int>(r.raw * width()); }
    // An output of 0.25 in a box 199 high gives 199 - 49 = 150, the bar's top edge.
    int outputEdge(const Readings& r) const { return height() - static_cast<int>(r.output * height()); }
    QPoint liveCross(const Readings& r) const {
        // Uses an 11-pixel margin. A raw reading of 0 maps to x 11 and 1 to width - 11. An output
        // of 0 maps to y height - 11 and 1 to y 11.
        return QPoint(11 + static_cast<int>(r.raw * (width() - 22)),
                      height() - 11 - static_cast<int>(r.output * (height() - 22)));
    }

    qreal advanceOf(char c) const { return advances_[static_cast<size_t>(c)]; }

    // Characters are placed from their advances, centred near the top as the window's are.
    qreal leftOf(const Label& label) const {
        qreal advance = 0;
        for (int i = 0; i < label.length; ++i) {
            advance += advanceOf(label.characters[static_cast<size_t>(i)]);
        }
        // The left edge that centres the summed advances in the box.
        return (width() - advance) / 2;
    }

    QRect cellAt(qreal x, char c) const {
        // The cell starts 2 pixels left of the glyph and is 5 pixels wider than its advance, so
        // overhanging ink falls inside the repainted area.
        return QRect(static_cast<int>(x) - 2, 2, static_cast<int>(advanceOf(c)) + 5, textHeight_);
    }

    void drawLabel(QPainter& painter, const QRegion& region) {
        painter.setPen(Qt::black);
        qreal x = leftOf(label_);
        for (size_t i = 0; i < static_cast<size_t>(label_.length); ++i) {
            const char c = label_.characters[i];
            // Characters whose cells miss the region are not drawn.
            if (region.intersects(cellAt(x, c))) {
                painter.drawStaticText(QPointF(x, 2), glyphs_[static_cast<size_t>(c)]);
            }
            x += advanceOf(c);
        }
    }

    void drawCurve(QPainter& painter, const QRect& part, const QColor& background) {
        // The plot is built once, on first paint, with the background colour passed then. Later
        // paints copy from it.
        if (plot_.isNull()) {
            plot_ = QImage(place_.size(), QImage::Format_RGB32);
            plot_.fill(background);
            QPainter plotPainter(&plot_);
            plotPainter.setPen(Qt::black);
            plotPainter.drawRect(10, 0, width() - 11, height() - 11);
            plotPainter.setRenderHint(QPainter::Antialiasing);
            plotPainter.setPen(QPen(kLightBlue, 2));
            // A diagonal from reading (0, 0) to (1, 1), which matches the live cross, since beat
            // gives output equal to raw.
            plotPainter.drawLine(liveCross({0, 0}), liveCross({1, 1}));
        }
        // Copies only the exposed rectangle of the cached plot, then draws the live lines over it.
        painter.drawImage(part, plot_, part);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(kLive, 2));
        const QPoint at = liveCross(readings_);
        painter.drawLine(at.x(), 1, at.x(), height() - 11);
        painter.drawLine(11, at.y(), width() - 1, at.y());
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    Kind kind_;
    int pedal_;
    QRect place_;
    Readings readings_;
    Label label_;
    int textHeight_ = 0;
    std::array<QStaticText, 128> glyphs_;
    std::array<qreal, 128> advances_{};
    QImage plot_;
};

FloorWindow::FloorWindow(const Layout& layout) {
    setFixedSize(layout.window);
    // With this attribute Qt does not clear the background first, so paintEvent must cover every
    // exposed pixel. That is why the area outside the boxes is filled explicitly.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont bold("Arial", 13, QFont::Bold);
    bold.setStyleHint(QFont::SansSerif);
    setFont(bold);
    for (const Box& box : layout.boxes) {
        boxes_.push_back(std::make_unique<BoxPainter>(box, font()));
        // boxArea_ is the union of all boxes and is used to find the exposed area that no box
        // paints.
        boxArea_ += box.place;
    }
    // A precise timer keeps the beat close to 25 ms.
    beat_.setTimerType(Qt::PreciseTimer);
    beat_.setInterval(kBeatMilliseconds);
    connect(&beat_, &QTimer::timeout, this, &FloorWindow::beat);
    // The clock starts with the timer, so every wave begins at 0, where cos gives 1.
    clock_.start();
    beat_.start();
}

FloorWindow::~FloorWindow() = default;

void FloorWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor background = palette().window().color();
    const QRegion outside = event->region() - boxArea_;
    for (const QRect& r : outside) {
        painter.fillRect(r, background);
    }
    for (const auto& box : boxes_) {
        // The part is in window coordinates for the clip. It is shifted to box coordinates for the
        // box's own drawing.
        const QRegion part = event->region() & box->place();
        if (part.isEmpty()) {
            continue;
        }
        painter.save();
        painter.setClipRegion(part);
        painter.translate(box->place().topLeft());
        box->paint(painter, part.translated(-box->place().topLeft()), background);
        painter.restore();
    }
}

void FloorWindow::beat() {
    const double seconds = static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    std::array<Readings, 3> readings;
    for (size_t i = 0; i < readings.size(); ++i) {
        // Each wave rises from 0 to 1 and back. At 0.21 Hz it peaks after about 2.38 s.
        const double wave = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * kWaveHertz[i] * seconds);
        readings[i] = {wave, wave};
    }
    for (const auto& box : boxes_) {
        // The pedal index selects one of three readings and must lie between 0 and 2.
        box->showReadings(readings[static_cast<size_t>(box->pedal())], *this);
    }
}
