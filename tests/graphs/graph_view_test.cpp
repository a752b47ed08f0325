/*
 * Checks that a GraphView paints, pixel for pixel, what the matching free paint function paints
 * straight onto a surface. It also checks that its changes() query tells whether a paint now would
 * differ from the last one. kGraphs pairs each graph kind with its paint function and box. The
 * first test keeps one view per kind alive through every surface and every cumulative state step,
 * so its reused image is checked against a fresh direct paint each time. The second test paints a
 * fresh view once, applies one change and compares changes() with a per-graph table.
 */
#include "graph_view.h"

#include <gtest/gtest.h>

#include <functional>

#include "channel_graphs.h"
#include "graph_sizes.h"

namespace {

using PaintFunction = void (*)(const Channel&, QPainter&, GuiSize);
using ChannelChange = std::function<void(Channel&)>;

// Ties a graph kind to the free paint function its view must match and to the box the window gives
// it; the pixel test swaps in a per-surface box for the Adjustment graph only.
struct ViewedGraph {
    GraphKind kind;
    PaintFunction paint;
    GuiSize box;
};

// The order here is also the order of the four expected flags in the changes() cases (dead zone,
// input, output, adjustment), so reordering one means reordering the other.
const ViewedGraph kGraphs[] = {
    {GraphKind::DeadZone, paintDeadZone, kDeadZoneBox},
    {GraphKind::Input, paintInput, kInputBox},
    {GraphKind::Output, paintOutput, kOutputBox},
    {GraphKind::Adjustment, paintAdjustment, kPlotBox},
};

// Both images of one comparison are made here with the same size, format and background, so any
// pixel that neither painter touches matches on both sides.
QImage surface(GuiSize box, QImage::Format format, const QColor& background) {
    QImage image(box.X, box.Y, format);
    image.fill(background);
    return image;
}

// HexArgb names the colour as "#AARRGGBB", so a failure also shows differing alpha.
std::string hexOf(QRgb pixel) {
    return QColor::fromRgba(pixel).name(QColor::HexArgb).toStdString();
}

// Walks only the expected image's size row by row, which is enough because both images come from
// surface() with one box; it stops at the first mismatch, so the message names the topmost, then
// leftmost, differing pixel.
testing::AssertionResult samePixels(const QImage& actual, const QImage& expected) {
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y)) {
                return testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): " << hexOf(actual.pixel(x, y))
                       << " instead of " << hexOf(expected.pixel(x, y));
            }
        }
    }
    return testing::AssertionSuccess();
}

// The name goes into the trace, so a failing comparison says which step of the sequence it was.
struct StateStep {
    const char* name;
    ChannelChange change;  // applied on top of the steps before it
};

// Readings moving, and every setting the plot image is drawn from changing, in one sequence, so
// that the view both reuses its image and has to draw it again.
const StateStep kSteps[] = {
    {"defaults, pedals at rest", [](Channel&) {}},
    {"readings move",
     [](Channel& c) {
         // Three different readings, so the markers drawn from each can sit in different places.
         c.ChannelValue = 40000;
         c.ChannelValueDeadZone = 30000;
         c.ChannelValueCalculated = 25000;
     }},
    {"readings move again", [](Channel& c) { c.ChannelValueCalculated = 65535; }},
    {"exponential curve",
     [](Channel& c) {
         c.CalcType = Exponential;
         // The exponent is kept as an offset from kExponentZero; +10000 here and -10000 two steps
         // later draw the curve on both sides of zero.
         c.Exponent = kExponentZero + 10000;
     }},
    {"readings move on the exponential curve", [](Channel& c) { c.ChannelValueDeadZone = 65535; }},
    {"exponent below zero", [](Channel& c) { c.Exponent = kExponentZero - 10000; }},
    {"one-point curve",
     [](Channel& c) {
         c.CalcType = OnePoint;
         c.OnePointOffset = 300;
         c.OnePointValue = 700;
     }},
    {"one point moved", [](Channel& c) { c.OnePointValue = 200; }},
    {"multi-point curve",
     [](Channel& c) {
         c.CalcType = MultiPoint;
         // Fills the nine entries with 100, 200, … 900, a straight rising line, before the
         // selection and one entry change in later steps.
         for (int k = 0; k < 9; ++k) {
             c.MultiPointArray[k] = 100 * (k + 1);
         }
         // Picks the fifth entry; later steps move the selection to the third, then to 9, one past
         // the last entry.
         c.selected = 4;
     }},
    {"another point selected", [](Channel& c) { c.selected = 2; }},
    {"no point selected", [](Channel& c) { c.selected = 9; }},
    {"one multi-point changed", [](Channel& c) { c.MultiPointArray[3] = 950; }},
    {"output limit halved", [](Channel& c) { c.BrakeOutputLimit = 500; }},
    {"output limit zero", [](Channel& c) { c.BrakeOutputLimit = 0; }},
    {"unknown curve kind", [](Channel& c) { c.CalcType = static_cast<CALCTYPE>(7); }},
    {"back to linear",
     [](Channel& c) {
         // Goes back to a plain linear curve with the full limit of 1000, so the dead zone and
         // reading steps that follow are drawn on it.
         c.CalcType = Linear;
         c.BrakeOutputLimit = 1000;
     }},
    {"dead zones and calibration",
     [](Channel& c) {
         // Calibration range and both dead zones change together in one step, after the curve
         // steps.
         c.CalibMin = 5000;
         c.CalibMax = 60000;
         c.DeadZoneMin = 1500;
         c.DeadZoneMax = 2500;
     }},
    {"readings at zero",
     [](Channel& c) {
         // Ends with every reading at zero, the lowest value the readings take.
         c.ChannelValue = 0;
         c.ChannelValueDeadZone = 0;
         c.ChannelValueCalculated = 0;
     }},
};

// Any image the view keeps from an earlier state, surface or size and fails to redraw shows up as
// a pixel difference here.
TEST(GraphView, PaintsTheSamePixelsAsThePaintFunctions) {
    struct Surface {
        QImage::Format format;
        QColor background;
        GuiSize plotBox;
    };
    // Two formats and two backgrounds; the last surface also shrinks the Adjustment box to 150 x
    // 120 while the same view is still in use.
    const Surface surfaces[] = {
        {QImage::Format_RGB32, Qt::white, kPlotBox},
        {QImage::Format_ARGB32_Premultiplied, Qt::white, kPlotBox},
        {QImage::Format_ARGB32_Premultiplied, QColor(240, 240, 240), kPlotBox},
        {QImage::Format_RGB32, QColor(240, 240, 240), {150, 120}},  // the size changes under the view
    };
    for (const ViewedGraph& graph : kGraphs) {
        // The view is built once per graph kind, outside the surface and step loops, so whatever
        // it keeps carries over from one paint to the next.
        GraphView view(graph.kind);  // one view through every surface and step, as in a window
        for (const Surface& s : surfaces) {
            // Only the Adjustment graph follows the surface's box; the others keep their fixed
            // boxes from kGraphs.
            const GuiSize box = graph.kind == GraphKind::Adjustment ? s.plotBox : graph.box;
            // A new channel for each surface, so every surface replays the steps from the
            // defaults.
            Channel channel(0);
            for (const StateStep& step : kSteps) {
                SCOPED_TRACE(testing::Message()
                             << "graph " << static_cast<int>(graph.kind) << ", format " << s.format
                             << ", background " << s.background.name().toStdString() << ", " << box.X << " x "
                             << box.Y << ", " << step.name);
                // Applied before painting, so the first step, which changes nothing, paints the
                // defaults.
                step.change(channel);
                QImage direct = surface(box, s.format, s.background);
                {
                    // The painter ends at the closing brace, so painting is finished before the
                    // pixels are compared.
                    QPainter painter(&direct);
                    graph.paint(channel, painter, box);
                }
                QImage viewed = surface(box, s.format, s.background);
                {
                    QPainter painter(&viewed);
                    // Unlike the free paint function, the view is also told the background colour.
                    view.paint(channel, painter, box, s.background);
                }
                // An assertion rather than an expectation: later steps build on this state, so the
                // first mismatch ends the run.
                ASSERT_TRUE(samePixels(viewed, direct));
            }
        }
    }
}

TEST(GraphView, TellsWhetherAPaintWouldShowSomethingElse) {
    struct Case {
        const char* name;
        ChannelChange change;
        bool deadZone, input, output, adjustment;  // whether each graph changes
    };
    // A change of 1 in the processed reading changes only the dead zone graph, while 3000 also
    // moves the input and adjustment graphs. A change of 1 in the output moves no graph at all.
    const Case cases[] = {
        {"nothing", [](Channel&) {}, false, false, false, false},
        {"processed reading within a pixel", [](Channel& c) { c.ChannelValueDeadZone += 1; }, true, false,
         false, false},
        {"processed reading by several pixels", [](Channel& c) { c.ChannelValueDeadZone += 3000; }, true,
         true, false, true},
        {"output within a pixel", [](Channel& c) { c.ChannelValueCalculated += 1; }, false, false, false,
         false},
        {"output by several pixels", [](Channel& c) { c.ChannelValueCalculated += 3000; }, false, false, true,
         true},
        {"raw reading", [](Channel& c) { c.ChannelValue += 1; }, true, false, false, false},
        {"start dead zone", [](Channel& c) { c.DeadZoneMin = 2000; }, true, false, false, false},
        {"curve kind", [](Channel& c) { c.CalcType = Exponential; }, false, false, false, true},
        {"selected point", [](Channel& c) { c.selected = 3; }, false, false, false, true},
        {"output limit", [](Channel& c) { c.BrakeOutputLimit = 800; }, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool expected[] = {c.deadZone, c.input, c.output, c.adjustment};
        for (size_t g = 0; g < std::size(kGraphs); ++g) {
            const ViewedGraph& graph = kGraphs[g];
            // A fresh view and channel for every case and graph, so the two changes() calls are
            // separated only by this case's one change.
            GraphView view(graph.kind);
            Channel channel(0);
            // All three readings start at 20000, so adding 3000 stays below the 65535 used as a
            // full reading elsewhere.
            channel.ChannelValue = 20000;
            channel.ChannelValueDeadZone = 20000;
            channel.ChannelValueCalculated = 20000;
            QImage image = surface(graph.box, QImage::Format_RGB32, Qt::white);
            // Before any paint the answer must be true.
            EXPECT_TRUE(view.changes(channel, graph.box)) << "a view never painted always changes";
            {
                QPainter painter(&image);
                view.paint(channel, painter, graph.box, Qt::white);
            }
            // The change comes after the paint, so changes() compares against what was last
            // painted.
            c.change(channel);
            EXPECT_EQ(view.changes(channel, graph.box), expected[g]) << "graph " << g;
            // A box one pixel wider must report a change even where the table says false, as in
            // the "nothing" case.
            EXPECT_TRUE(view.changes(channel, {graph.box.X + 1, graph.box.Y})) << "a new size always changes";
        }
    }
}

}  // namespace
