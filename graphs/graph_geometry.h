#pragma once

#include <QLocale>
#include <QPoint>
#include <QString>
#include <array>
#include <vector>

#include "channel.h"

// Where the graphs put their bars, ticks, curve points and dots, worked out without a painter.
// Every coordinate is in box coordinates (origin at the outer top-left corner of the picture box,
// y down) unless it says otherwise; every size is the box's outer size, border included.
// A box with a side below 1 or above kMaxGraphSide pixels has nothing to draw.

// No screen holds a larger box; the limit keeps every pixel sum well inside int.
inline constexpr int kMaxGraphSide = 1 << 16;

bool isDrawableBox(GuiSize box);

// The dead-zone bar: the raw reading as a bar from the left, the shading up to where the pedal
// starts to count, and the shading from where the end dead zone begins to the right edge.
struct DeadZoneBars {
    int rawWidth = 0;
    int startShadeWidth = 0;
    int endShadeX = 0;  // never left of the box
};
DeadZoneBars deadZoneBars(const Channel& channel, GuiSize box);

// "50.00% - 32768 (RAW: 65535)": the processed reading in percent and as a number, then the raw one.
QString deadZoneText(const Channel& channel, const QLocale& locale = QLocale());

int inputBarWidth(const Channel& channel, GuiSize box);

// Top row of the output bar rising from the bottom: H - 1 with no output, -1 at full scale and
// beyond.
int outputBarTop(const Channel& channel, GuiSize box);

// One stroke of the response-curve plot, in plot coordinates: origin at (10, 0) of the box,
// S = (0, height) is no input and no output, E = (width, end row) full input at the output limit.
struct PlotMark {
    enum class Kind {
        CurveLine,    // curvePen, from -> to
        Dot,          // lightBlue 6 x 6 dot centred on the pixel `from`
        SelectedDot,  // lightBlueSelected dot, likewise
        LiveLine,     // livePositionPen, from -> to
    };
    Kind kind;
    QPoint from;
    QPoint to;

    bool operator==(const PlotMark&) const = default;
};

struct AdjustmentPlot {
    int width = 0;   // of the framed plot rectangle (10, 0, width, height)
    int height = 0;  // 0 for both when the box is too small for a plot
    std::array<int, 11> tickRows{};
    std::array<int, 11> tickColumns{};
    std::vector<PlotMark> marks;  // in painting order, all clipped to the inside of the frame

    bool hasInside() const { return width > 1 && height > 1; }
    static bool isMajorTick(int i) { return i % 5 == 0; }
};
AdjustmentPlot adjustmentPlot(const Channel& channel, GuiSize box);
// The plot without its marks: the frame and the ticks, which follow the box's size alone.
AdjustmentPlot adjustmentFrame(GuiSize box);

// Where the live position's grey lines cross, in plot coordinates: the processed reading across
// and the output up. The vertical line runs at x, the horizontal one at y.
struct LivePosition {
    int x = 0;
    int y = 0;
};
LivePosition livePosition(const Channel& channel, const AdjustmentPlot& frame);
