#include "curve_grip.h"

#include <algorithm>
#include <cmath>

#include "graph_geometry.h"

namespace {

// A dot is 6 pixels wide; a little more makes it easy to hit.
constexpr int kReach = 6;

constexpr int kPlotLeft = 10;  // the plot's origin in the box

// The draggable dots, as the plot places them, in plot coordinates.
std::vector<QPoint> draggableDots(const Channel& channel, const AdjustmentPlot& plot) {
    std::vector<QPoint> dots;
    for (const PlotMark& mark : plot.marks) {
        // The one-point bend is the only dot drawn selected; the multi-point entries are the
        // first nine plain dots, the end dots come after them.
        if (channel.CalcType == OnePoint && mark.kind == PlotMark::Kind::SelectedDot) {
            dots.push_back(mark.from);
        } else if (channel.CalcType == MultiPoint && mark.kind == PlotMark::Kind::Dot && dots.size() < 9) {
            dots.push_back(mark.from);
        }
    }
    return dots;
}

int perMille(double share) {
    return static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 1000));
}

}  // namespace

std::optional<int> curvePointAt(const Channel& channel, GuiSize box, QPoint position) {
    if (channel.CalcType != OnePoint && channel.CalcType != MultiPoint) {
        return std::nullopt;
    }
    const AdjustmentPlot plot = adjustmentPlot(channel, box);
    const QPoint inPlot = position - QPoint(kPlotLeft, 0);
    const std::vector<QPoint> dots = draggableDots(channel, plot);
    std::optional<int> nearest;
    int nearestDistance = kReach + 1;
    for (size_t i = 0; i < dots.size(); ++i) {
        const int distance = std::max(std::abs(dots[i].x() - inPlot.x()), std::abs(dots[i].y() - inPlot.y()));
        if (distance < nearestDistance) {
            nearest = static_cast<int>(i);
            nearestDistance = distance;
        }
    }
    return nearest;
}

CurvePlace curvePlaceAt(const Channel& channel, GuiSize box, QPoint position) {
    const AdjustmentPlot plot = adjustmentFrame(box);
    if (!plot.hasInside()) {
        return {};
    }
    CurvePlace place;
    place.travel = perMille(double(position.x() - kPlotLeft) / plot.width);
    if (channel.BrakeOutputLimit > 0) {
        const double limit = channel.BrakeOutputLimit / 1000.0;
        place.output = perMille(double(plot.height - position.y()) / (plot.height * limit));
    }
    return place;
}
