#include "graph_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

constexpr double kFullScale = 65535.0;

// Positions this far out lie outside any box. Clamping to them keeps the conversion to int
// defined for any setting, and the coordinates inside the rasteriser's fixed-point range.
constexpr double kFarPixel = 1 << 22;

// Drops the fraction, toward zero.
int truncPixel(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    return static_cast<int>(std::clamp(value, -kFarPixel, kFarPixel));
}

// The values rounded here all come from int32 fields and stay far inside float's range.
float single(double value) {
    return static_cast<float>(value);
}

// A reading on the 0..65535 scale as pixels along a side; the per-pixel factor is worked out
// first and the reading divided by it, which decides how the last pixel truncates.
int scaleToSide(double reading, int side) {
    const double perPixel = kFullScale / side;
    return truncPixel(reading / perPixel);
}

LivePosition livePositionIn(const Channel& c, int width, int height) {
    return {scaleToSide(c.ChannelValueDeadZone, width),
            height - scaleToSide(c.ChannelValueCalculated, height)};
}

class PlotBuilder {
public:
    PlotBuilder(const Channel& channel, int width, int height, float stepX)
        : c(channel),
          W(width),
          H(height),
          stepX(stepX),
          limit(single(channel.BrakeOutputLimit / 1000.0)),
          S(0, height),
          E(width, height - truncPixel(channel.BrakeOutputLimit / 1000.0 * height)) {}

    std::vector<PlotMark> build() {
        switch (c.CalcType) {
            case Linear:
                addLinear();
                break;
            case Exponential:
                addExponential();
                break;
            case OnePoint:
                addOnePoint();
                break;
            case MultiPoint:
                addMultiPoint();
                break;
            default:
                break;  // an unknown kind has no curve, but the live position still shows
        }
        addLivePosition();
        return std::move(marks);
    }

private:
    void line(QPoint from, QPoint to) { marks.push_back({PlotMark::Kind::CurveLine, from, to}); }
    void dot(QPoint at) { marks.push_back({PlotMark::Kind::Dot, at, at}); }
    void selectedDot(QPoint at) { marks.push_back({PlotMark::Kind::SelectedDot, at, at}); }
    void endDots() {
        dot(S);
        dot(E);
    }

    void addLinear() {
        line(S, E);
        endDots();
    }

    void addExponential() {
        const float e = single(single(double(c.Exponent) - kExponentZero) / 1000.0);
        const double p = e >= 0 ? single(e / 10.0 + 1) : single(1 / (1 - e / 10.0));
        const double heightScale = std::pow(double(H), p) / H;
        QPoint previous = S;
        for (int x = 1; x < W; ++x) {
            double yv = std::pow(double(x), p) / heightScale * limit;
            if (!std::isfinite(yv)) {
                // Powers far past the editor's range overflow; this form of the same curve
                // only overflows where the curve is off the plot anyway.
                yv = H * std::pow(x / double(H), p) * limit;
            }
            const QPoint q(x, H - truncPixel(yv));
            line(previous, q);
            previous = q;
        }
        endDots();
    }

    void addOnePoint() {
        const QPoint P(truncPixel(c.OnePointOffset / 1000.0 * W),
                       H - truncPixel(c.OnePointValue / 1000.0 * H * limit));
        line(P, S);
        line(P, E);
        endDots();
        selectedDot(P);
    }

    void addMultiPoint() {
        QPoint previous = S;
        std::optional<QPoint> marker;
        for (int k = 0; k < 9; ++k) {
            const float f = single(1 - c.MultiPointArray[k] * double(limit) / 1000);
            const QPoint q(truncPixel((k + 1) * double(stepX)), truncPixel(H * double(f)));
            line(previous, q);
            dot(q);
            if (c.selected == k) {
                marker = q;
            }
            previous = q;
        }
        line(previous, E);
        endDots();
        // With no point selected there is nothing to highlight.
        if (marker) {
            selectedDot(*marker);
        }
    }

    void addLivePosition() {
        const LivePosition live = livePositionIn(c, W, H);
        marks.push_back({PlotMark::Kind::LiveLine, QPoint(live.x, 0), QPoint(live.x, H)});
        marks.push_back({PlotMark::Kind::LiveLine, QPoint(0, live.y), QPoint(W, live.y)});
    }

    const Channel& c;
    const int W;
    const int H;
    const float stepX;
    const float limit;
    const QPoint S;
    const QPoint E;
    std::vector<PlotMark> marks;
};

}  // namespace

bool isDrawableBox(GuiSize box) {
    return box.X >= 1 && box.Y >= 1 && box.X <= kMaxGraphSide && box.Y <= kMaxGraphSide;
}

DeadZoneBars deadZoneBars(const Channel& c, GuiSize box) {
    if (!isDrawableBox(box)) {
        return {};
    }
    const float span = single(double(c.CalibMax) - c.CalibMin);
    const float startCounts = single(c.DeadZoneMin / 10000.0 * span);
    const float endCounts = single(c.DeadZoneMax / 10000.0 * span);
    const double perPixel = kFullScale / box.X;

    DeadZoneBars bars;
    bars.rawWidth = scaleToSide(c.ChannelValue, box.X);
    bars.startShadeWidth = scaleToSide(c.CalibMin + double(startCounts), box.X);
    // An end dead zone beginning left of the box shades all of it, not a box-wide strip off
    // to the left.
    bars.endShadeX = std::max(0, truncPixel(single((c.CalibMax - double(endCounts)) / perPixel)));
    return bars;
}

QString deadZoneText(const Channel& c, const QLocale& locale) {
    QLocale numbers = locale;
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    return numbers.toString(c.ChannelValueDeadZone / 655.35, 'f', 2) + "% - " +
           QString::number(c.ChannelValueDeadZone) + " (RAW: " + QString::number(c.ChannelValue) + ")";
}

int inputBarWidth(const Channel& c, GuiSize box) {
    return isDrawableBox(box) ? scaleToSide(c.ChannelValueDeadZone, box.X) : 0;
}

int outputBarTop(const Channel& c, GuiSize box) {
    if (!isDrawableBox(box)) {
        return 0;
    }
    // A reading past full scale shows as a full bar; left alone its box-high fill would slide
    // up and leave the bottom empty.
    const int h = std::min(scaleToSide(c.ChannelValueCalculated, box.Y), box.Y);
    return box.Y - 1 - h;
}

AdjustmentPlot adjustmentPlot(const Channel& channel, GuiSize box) {
    AdjustmentPlot plot = adjustmentFrame(box);
    if (plot.hasInside()) {
        const float stepX = single(plot.width / 10.0);
        plot.marks = PlotBuilder(channel, plot.width, plot.height, stepX).build();
    }
    return plot;
}

LivePosition livePosition(const Channel& channel, const AdjustmentPlot& frame) {
    return frame.hasInside() ? livePositionIn(channel, frame.width, frame.height) : LivePosition{};
}

AdjustmentPlot adjustmentFrame(GuiSize box) {
    AdjustmentPlot plot;
    // The ticks and the frame's left margin take 11 pixels of each side.
    if (!isDrawableBox(box) || box.X <= 11 || box.Y <= 11) {
        return plot;
    }
    plot.width = box.X - 11;
    plot.height = box.Y - 11;
    const float stepY = single(plot.height / 10.0);
    const float stepX = single(plot.width / 10.0);
    for (int i = 0; i <= 10; ++i) {
        plot.tickRows[i] = truncPixel(i * double(stepY));
        plot.tickColumns[i] = 10 + truncPixel(i * double(stepX));
    }
    return plot;
}
