/*
 * Checks the pure geometry that turns a Channel into drawing positions: dead-zone bar widths and
 * their text, the input bar width, the output bar's top row, and the adjustment plot's list of
 * marks (curve segments, dots, a highlighted dot, live-position lines) for each curve kind. Small
 * helpers build a channel from a setup lambda and pick marks of one kind out of the plot.
 * curvePolyline chains the CurveLine segments into one point list and also checks that they join.
 * Exponential curves are compared against points read from a fixture file under
 * TUNEWELL_TEST_DATA.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "graph_geometry.h"
#include "graph_sizes.h"

namespace {

using Kind = PlotMark::Kind;
using ChannelSetup = std::function<void(Channel&)>;

// Starts from Channel(0) and applies the lambda, so a table row names only the fields it changes.
Channel channelWith(const ChannelSetup& setup) {
    Channel c(0);
    setup(c);
    return c;
}

std::vector<PlotMark> marksOfKind(const AdjustmentPlot& plot, Kind kind) {
    std::vector<PlotMark> found;
    for (const PlotMark& m : plot.marks) {
        if (m.kind == kind) {
            found.push_back(m);
        }
    }
    return found;
}

// A dot's centre is its from point; the expected marks elsewhere give dots equal from and to.
std::vector<QPoint> dotCentres(const AdjustmentPlot& plot, Kind kind) {
    std::vector<QPoint> centres;
    for (const PlotMark& m : marksOfKind(plot, kind)) {
        centres.push_back(m.from);
    }
    return centres;
}

// The curve's segments joined end to start, as one polyline; fails if they do not join.
std::vector<QPoint> curvePolyline(const AdjustmentPlot& plot) {
    // The first segment's start seeds the list, and each later segment must start at the last
    // point so far. EXPECT rather than ASSERT keeps building past a gap, so later mismatches are
    // still reported. With no CurveLine marks the result is empty.
    std::vector<QPoint> points;
    for (const PlotMark& m : marksOfKind(plot, Kind::CurveLine)) {
        if (points.empty()) {
            points.push_back(m.from);
        }
        EXPECT_EQ(points.back(), m.from) << "segments do not join";
        points.push_back(m.to);
    }
    return points;
}

// --- dead-zone bar -------------------------------------------------------------------------

struct DeadZoneCase {
    const char* name;
    ChannelSetup setup;
    // Width of the bar showing the raw reading.
    int rawWidth;
    // Width of the shading from the left edge that covers the start dead zone.
    int startShadeWidth;
    // X at which the end dead-zone shading begins; it runs to the right edge.
    int endShadeX;
};

// The box is 376 pixels wide, as the full-scale row shows, so 32768 gives 188. In the calibrated
// case 14000 and 40000, taken as fractions of 65535 across 376 pixels and truncated, give 80 and
// 229. The raw bar ignores calibration and stays at 188. A dead-zone value of 10000 is the full
// extent at either end.
TEST(DeadZoneBars, PlacesTheRawBarAndBothShadings) {
    const DeadZoneCase cases[] = {
        {"defaults: no shading, right shading starts at the edge", [](Channel&) {}, 0, 0, 376},
        {"raw half way", [](Channel& c) { c.ChannelValue = 32768; }, 188, 0, 376},
        {"raw full scale fills the width", [](Channel& c) { c.ChannelValue = 65535; }, 376, 0, 376},
        {"start dead zone at its limit shades everything", [](Channel& c) { c.DeadZoneMin = 10000; }, 0, 376,
         376},
        {"end dead zone at its limit shades from the left edge", [](Channel& c) { c.DeadZoneMax = 10000; }, 0,
         0, 0},
        {"calibrated travel with both dead zones",
         [](Channel& c) {
             c.CalibMin = 10000;
             c.CalibMax = 50000;
             c.DeadZoneMin = 1000;  // counts start at 14000
             c.DeadZoneMax = 2500;  // and end at 40000
             c.ChannelValue = 32768;
         },
         188, 80, 229},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DeadZoneBars bars = deadZoneBars(channelWith(c.setup), kDeadZoneBox);
        EXPECT_EQ(bars.rawWidth, c.rawWidth);
        EXPECT_EQ(bars.startShadeWidth, c.startShadeWidth);
        EXPECT_EQ(bars.endShadeX, c.endShadeX);
    }
}

TEST(DeadZoneBars, EndShadingNeverStartsLeftOfTheBox) {
    // An end dead zone past 100 % lies left of the box: all of it is beyond the end dead zone.
    const Channel c = channelWith([](Channel& ch) { ch.DeadZoneMax = 20000; });
    // 20000 would place the shading start at a negative x; it is clamped to the box's left edge.
    EXPECT_EQ(deadZoneBars(c, kDeadZoneBox).endShadeX, 0);
}

struct TextCase {
    int deadZoneValue;
    int rawValue;
    QLocale locale;
    const char* expected;
};

// The percentage is the processed value as a share of 65535 with two decimals, so 1234567 gives
// 1883.83 and -6554 gives -10.00. The processed and raw counts follow as plain integers.
TEST(DeadZoneText, ShowsPercentProcessedAndRawReadings) {
    const TextCase cases[] = {
        {32768, 65535, QLocale::c(), "50.00% - 32768 (RAW: 65535)"},
        {0, 0, QLocale::c(), "0.00% - 0 (RAW: 0)"},
        {65535, 65535, QLocale::c(), "100.00% - 65535 (RAW: 65535)"},
        {32768, 40000, QLocale(QLocale::German, QLocale::Germany), "50,00% - 32768 (RAW: 40000)"},
        // Only the decimal separator comes from the locale: no grouping, even past 1000 %.
        {1234567, 3, QLocale(QLocale::English, QLocale::UnitedStates), "1883.83% - 1234567 (RAW: 3)"},
        {-6554, -1, QLocale::c(), "-10.00% - -6554 (RAW: -1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        Channel ch(0);
        ch.ChannelValueDeadZone = c.deadZoneValue;
        ch.ChannelValue = c.rawValue;
        EXPECT_EQ(deadZoneText(ch, c.locale).toStdString(), c.expected);
    }
}

// --- input and output bars -----------------------------------------------------------------

struct BarCase {
    int reading;
    int expected;
};

TEST(InputBar, WidthFollowsTheProcessedReading) {
    // The width is the reading scaled to 200 pixels and truncated toward zero: 327 gives 0.998 and
    // so 0, 328 gives 1, and -400 gives -1.22 and so -1 rather than -2.
    const BarCase cases[] = {{0, 0}, {327, 0}, {328, 1}, {32768, 100}, {65535, 200}, {-400, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        Channel ch(0);
        ch.ChannelValueDeadZone = c.reading;
        EXPECT_EQ(inputBarWidth(ch, kInputBox), c.expected);
    }
}

// The rows fit top = 198 - trunc(reading * 199 / 65535): 330 gives 1.002 and so row 197, and 32768
// gives 99.5 and so 99. Readings past 65535 are capped, but negative readings are not, so -5000
// gives -15 and so row 213.
TEST(OutputBar, TopRowFollowsTheOutput) {
    const BarCase cases[] = {
        {0, 198},      // H - 1: below the bordered box's client area, so the bar looks empty
        {329, 198},    // not yet one pixel
        {330, 197},    // one pixel
        {32768, 99},   // h = 99
        {65535, -1},   // starts above the box and fills it
        {70000, -1},   // past full scale stays a full bar
        {-5000, 213},  // below the box: nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        Channel ch(0);
        ch.ChannelValueCalculated = c.reading;
        EXPECT_EQ(outputBarTop(ch, kOutputBox), c.expected);
    }
}

// --- response-curve plot: frame and ticks ---------------------------------------------------

TEST(AdjustmentPlot, FrameAndTicksOfTheStandardBox) {
    // For example, row 5 is 98, not 99, because 19.8 as a float is slightly below 19.8. Columns
    // are offset 10 pixels from the box's left.
    const AdjustmentPlot plot = adjustmentPlot(Channel(0), kPlotBox);
    EXPECT_EQ(plot.width, 199);
    EXPECT_EQ(plot.height, 198);
    // Single-precision steps of 19.8 and 19.9, multiplied in double and truncated.
    EXPECT_EQ(plot.tickRows, (std::array<int, 11>{0, 19, 39, 59, 79, 98, 118, 138, 158, 178, 197}));
    EXPECT_EQ(plot.tickColumns, (std::array<int, 11>{10, 29, 49, 69, 89, 109, 129, 149, 169, 189, 208}));
}

TEST(AdjustmentPlot, BoxesTooSmallForAPlotHaveNoMarks) {
    // The rows show a plot that is the box less 11 pixels: 12 gives width 1 and 11 gives 0. A
    // negative width and 70000 also give width 0.
    const std::pair<GuiSize, int> cases[] = {
        {{0, 0}, 0}, {{11, 209}, 0}, {{210, 11}, 0}, {{12, 12}, 1}, {{-210, 209}, 0}, {{70000, 209}, 0},
    };
    for (const auto& [box, expectedWidth] : cases) {
        SCOPED_TRACE(testing::Message() << box.X << " x " << box.Y);
        const AdjustmentPlot plot = adjustmentPlot(Channel(0), box);
        EXPECT_EQ(plot.width, expectedWidth);
        EXPECT_TRUE(plot.marks.empty());  // a plot 1 pixel wide has no inside to draw in
    }
}

// --- response-curve plot: curves ------------------------------------------------------------

TEST(AdjustmentPlot, DefaultChannelDrawsTheDiagonalWithBothEndDots) {
    // Marks come in drawing order: the curve, the start dot S at (0, 198), the end dot, then the
    // live lines. The processed 32768 puts the vertical live line at x 99, and the output 16384
    // puts the horizontal one at row 149.
    Channel c(0);
    c.ChannelValueDeadZone = 32768;
    c.ChannelValueCalculated = 16384;
    const std::vector<PlotMark> expected = {
        {Kind::CurveLine, {0, 198}, {199, 0}},  {Kind::Dot, {0, 198}, {0, 198}},
        {Kind::Dot, {199, 0}, {199, 0}},        {Kind::LiveLine, {99, 0}, {99, 198}},
        {Kind::LiveLine, {0, 149}, {199, 149}},
    };
    EXPECT_EQ(adjustmentPlot(c, kPlotBox).marks, expected);
}

struct LimitCase {
    int limit;
    QPoint end;
};

TEST(AdjustmentPlot, OutputLimitMovesTheEndPointOfEveryCurve) {
    // A limit of 500 puts the end at row 99, half way up, and 0 puts it on the bottom row. For
    // every kind the last two Dot marks are S, then the end.
    const LimitCase limits[] = {{1000, {199, 0}}, {500, {199, 99}}, {0, {199, 198}}};
    for (const CALCTYPE kind : {Linear, Exponential, OnePoint, MultiPoint}) {
        for (const auto& l : limits) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << ", limit " << l.limit);
            Channel c(0);
            c.CalcType = kind;
            c.BrakeOutputLimit = l.limit;
            const std::vector<QPoint> dots = dotCentres(adjustmentPlot(c, kPlotBox), Kind::Dot);
            ASSERT_GE(dots.size(), 2u);
            EXPECT_EQ(dots[dots.size() - 2], QPoint(0, 198));
            EXPECT_EQ(dots.back(), l.end);
        }
    }
}

TEST(AdjustmentPlot, ZeroLimitLaysEveryCurveOnTheBottomLine) {
    for (const CALCTYPE kind : {Linear, Exponential, OnePoint, MultiPoint}) {
        SCOPED_TRACE(kind);
        Channel c(0);
        c.CalcType = kind;
        c.BrakeOutputLimit = 0;
        // An extreme exponent still flattens to the bottom row when the limit is zero.
        c.Exponent = kExponentZero - 10000;
        for (const PlotMark& m : marksOfKind(adjustmentPlot(c, kPlotBox), Kind::CurveLine)) {
            EXPECT_EQ(m.from.y(), 198) << "at x = " << m.from.x();
            EXPECT_EQ(m.to.y(), 198) << "at x = " << m.to.x();
        }
    }
}

// The default Exponent gives a straight diagonal drawn per column from S. The last point is (198,
// 0), so the polyline stops one column short of the end dot at (199, 0).
TEST(AdjustmentPlot, ExponentZeroIsOneSegmentPerColumnWithoutReachingTheEnd) {
    Channel c(0);
    c.CalcType = Exponential;
    const AdjustmentPlot plot = adjustmentPlot(c, kPlotBox);
    const std::vector<QPoint> line = curvePolyline(plot);
    ASSERT_EQ(line.size(), 199u);  // S and one point for x = 1 .. 198
    EXPECT_EQ(line.front(), QPoint(0, 198));
    for (int x = 1; x <= 198; ++x) {
        EXPECT_EQ(line[x], QPoint(x, 198 - x));
    }
    EXPECT_EQ(dotCentres(plot, Kind::Dot), (std::vector<QPoint>{{0, 198}, {199, 0}}));
}

// Expected points worked out independently, one line per column: Exponent limit x y.
std::map<std::pair<int, int>, std::vector<QPoint>> loadExponentialFixture() {
    // The file is opened with EXPECT, so a missing fixture gives an empty map, which the size
    // check in the test then fails. Points keep their file order within each (Exponent, limit)
    // key.
    std::ifstream file(std::string(TUNEWELL_TEST_DATA) + "/graphs/exponential_curves.txt");
    EXPECT_TRUE(file) << "missing fixture";
    std::map<std::pair<int, int>, std::vector<QPoint>> curves;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        int exponent = 0, limit = 0, x = 0, y = 0;
        fields >> exponent >> limit >> x >> y;
        curves[{exponent, limit}].push_back({x, y});
    }
    return curves;
}

TEST(AdjustmentPlot, ExponentialCurvesMatchTheirWorkedOutPoints) {
    const auto curves = loadExponentialFixture();
    ASSERT_EQ(curves.size(), 5u);
    for (const auto& [key, expected] : curves) {
        SCOPED_TRACE(testing::Message() << "Exponent " << key.first << ", limit " << key.second);
        Channel c(0);
        c.CalcType = Exponential;
        c.Exponent = key.first;
        c.BrakeOutputLimit = key.second;
        std::vector<QPoint> line = curvePolyline(adjustmentPlot(c, kPlotBox));
        ASSERT_FALSE(line.empty());
        // The fixture lists only the per-column points, not the start.
        line.erase(line.begin());  // S
        EXPECT_EQ(line, expected);
    }
}

struct OnePointCase {
    int offset;
    int value;
    int limit;
    QPoint bend;
};

// The bend is (offset, value) on a 0 to 1000 scale, with value scaled by the limit. For example,
// 200/800 gives x trunc(39.8) = 39 and row 198 - trunc(158.4) = 40. Both segments start at the
// bend, one going back to S and one going on to the end. The highlight is the third mark from
// last, ahead of the two live lines.
TEST(AdjustmentPlot, OnePointBendsAtItsPointAndHighlightsIt) {
    const OnePointCase cases[] = {
        {500, 500, 1000, {99, 99}},  // the centre: a straight line
        {0, 0, 1000, {0, 198}},      // on S
        {1000, 1000, 1000, {199, 0}}, {200, 800, 1000, {39, 40}}, {1000, 1000, 500, {199, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "/" << c.value << " limit " << c.limit);
        Channel ch(0);
        ch.CalcType = OnePoint;
        ch.OnePointOffset = c.offset;
        ch.OnePointValue = c.value;
        ch.BrakeOutputLimit = c.limit;
        const AdjustmentPlot plot = adjustmentPlot(ch, kPlotBox);
        const QPoint end = dotCentres(plot, Kind::Dot).back();
        const std::vector<PlotMark> lines = marksOfKind(plot, Kind::CurveLine);
        EXPECT_EQ(lines, (std::vector<PlotMark>{{Kind::CurveLine, c.bend, {0, 198}},
                                                {Kind::CurveLine, c.bend, end}}));
        EXPECT_EQ(dotCentres(plot, Kind::SelectedDot), std::vector<QPoint>{c.bend});
        // The two live lines are the last two marks.
        EXPECT_EQ(plot.marks[plot.marks.size() - 3].kind, Kind::SelectedDot) << "drawn after the end dots";
    }
}

// The nine dots sit at each tenth of the 199-pixel width, x 19 to 179. The polyline runs S, the
// nine dots in order, then the end. The Dot marks list the nine first, then S and the end.
TEST(AdjustmentPlot, MultiPointPutsNineDotsOnTheirPoints) {
    struct Case {
        const char* name;
        std::array<int32_t, 9> entries;
        int limit;
        std::vector<QPoint> dots;
    };
    const Case cases[] = {
        {"defaults",
         {100, 200, 300, 400, 500, 600, 700, 800, 900},
         1000,
         {{19, 178}, {39, 158}, {59, 138}, {79, 118}, {99, 99}, {119, 79}, {139, 59}, {159, 39}, {179, 19}}},
        {"half limit",
         {100, 200, 300, 400, 500, 600, 700, 800, 900},
         500,
         {{19, 188},
          {39, 178},
          {59, 168},
          {79, 158},
          {99, 148},
          {119, 138},
          {139, 128},
          {159, 118},
          {179, 108}}},
        {"entries at their edges",
         {0, 1000, 0, 1000, 0, 1000, 0, 1000, 0},
         1000,
         {{19, 198}, {39, 0}, {59, 198}, {79, 0}, {99, 198}, {119, 0}, {139, 198}, {159, 0}, {179, 198}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Channel ch(0);
        ch.CalcType = MultiPoint;
        ch.MultiPointArray = c.entries;
        ch.BrakeOutputLimit = c.limit;
        const AdjustmentPlot plot = adjustmentPlot(ch, kPlotBox);
        std::vector<QPoint> expectedLine = {{0, 198}};
        expectedLine.insert(expectedLine.end(), c.dots.begin(), c.dots.end());
        const QPoint end = dotCentres(plot, Kind::Dot).back();
        expectedLine.push_back(end);
        EXPECT_EQ(curvePolyline(plot), expectedLine);
        std::vector<QPoint> expectedDots = c.dots;
        expectedDots.push_back({0, 198});
        expectedDots.push_back(end);
        EXPECT_EQ(dotCentres(plot, Kind::Dot), expectedDots);
    }
}

TEST(AdjustmentPlot, MultiPointHighlightsOnlyTheSelectedPoint) {
    // Indices 0 to 8 highlight that point; 9 and -1 highlight none.
    const std::pair<int, std::vector<QPoint>> cases[] = {
        {0, {{19, 178}}}, {4, {{99, 99}}},
        {8, {{179, 19}}}, {9, {}},  // nothing selected: no highlight rather than a stray dot in a corner
        {-1, {}},
    };
    for (const auto& [selected, expected] : cases) {
        SCOPED_TRACE(selected);
        Channel c(0);
        c.CalcType = MultiPoint;
        c.selected = selected;
        const AdjustmentPlot plot = adjustmentPlot(c, kPlotBox);
        EXPECT_EQ(dotCentres(plot, Kind::SelectedDot), expected);
        if (!expected.empty()) {
            EXPECT_EQ(plot.marks[plot.marks.size() - 3].kind, Kind::SelectedDot) << "drawn last of the curve";
        }
    }
}

// Kind 7 is none of the four curve kinds, so no curve or dots are drawn. Full-scale readings put
// the live lines on the right edge and the top row.
TEST(AdjustmentPlot, UnknownCurveKindDrawsOnlyTheLivePosition) {
    Channel c(0);
    c.CalcType = static_cast<CALCTYPE>(7);
    c.ChannelValueDeadZone = 65535;
    c.ChannelValueCalculated = 65535;
    const std::vector<PlotMark> expected = {
        {Kind::LiveLine, {199, 0}, {199, 198}},
        {Kind::LiveLine, {0, 0}, {199, 0}},
    };
    EXPECT_EQ(adjustmentPlot(c, kPlotBox).marks, expected);
}

}  // namespace
