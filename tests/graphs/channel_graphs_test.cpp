/*
 * Tests the four channel graph painters, the dead-zone bar, input bar, output bar and
 * response-curve plot, by rendering them into QImages and probing single pixels. Each case builds
 * a Channel through a setup lambda, paints it with render() so the image origin is the box's outer
 * corner, and compares colours within a small tolerance. The curve tests take their probe points
 * from adjustmentPlot's marks, so the painted plot is checked against the geometry that
 * graph_geometry.h computes. The last group feeds extreme or inconsistent channel states and box
 * sizes to every painter and checks that nothing lands outside the box or plot frame and that the
 * caller's painter comes back unchanged.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <climits>
#include <functional>
#include <utility>

#include "channel_graphs.h"
#include "graph_geometry.h"
#include "graph_sizes.h"

namespace {

using PaintFunction = void (*)(const Channel&, QPainter&, GuiSize);
using ChannelSetup = std::function<void(Channel&)>;

const QColor kGray(230, 230, 230);
const QColor kLightBlue(54, 182, 227);
const QColor kLightBlueSelect(54, 220, 120);
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
// Fully transparent: images start in this colour, so any pixel a painter touches differs from it,
// and its premultiplied pixel value is 0.
const QColor kUntouched(0, 0, 0, 0);

// What the translucent coverBlack leaves of the colour below it.
QColor shaded(const QColor& below, int layers = 1) {
    // Each layer keeps (255 - 60) / 255, about 0.765, of every channel: one layer turns kGray's
    // 230 into 176, two turn kLightBlue (54, 182, 227) into about (32, 106, 133).
    double keep = 1.0;
    for (int i = 0; i < layers; ++i) {
        keep *= 1.0 - 60.0 / 255.0;
    }
    return QColor(qRound(below.red() * keep), qRound(below.green() * keep), qRound(below.blue() * keep));
}

Channel channelWith(const ChannelSetup& setup) {
    Channel c(0);
    setup(c);
    return c;
}

// Paints one graph into an image of the box plus a margin on every side; the painter's origin is
// the box's outer corner.
QImage render(PaintFunction paint, const Channel& channel, GuiSize box, const QColor& background = kUntouched,
              int margin = 0) {
    // Negative box sides count as zero so QImage never gets a negative size; the margin on each
    // side catches ink painted past the box.
    QImage image(std::max(box.X, 0) + 2 * margin, std::max(box.Y, 0) + 2 * margin,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.translate(margin, margin);
    paint(channel, painter, box);
    return image;
}

// All four channels, alpha included, must lie within the tolerance, which absorbs antialiasing and
// rounding; the AssertionResult lets a failure print both rgba values.
testing::AssertionResult colourAt(const QImage& image, int x, int y, const QColor& expected,
                                  int tolerance = 2) {
    const QColor actual = image.pixelColor(x, y);
    const bool near = std::abs(actual.red() - expected.red()) <= tolerance &&
                      std::abs(actual.green() - expected.green()) <= tolerance &&
                      std::abs(actual.blue() - expected.blue()) <= tolerance &&
                      std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (near) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is rgba(" << actual.red() << ", " << actual.green() << ", "
           << actual.blue() << ", " << actual.alpha() << "), expected rgba(" << expected.red() << ", "
           << expected.green() << ", " << expected.blue() << ", " << expected.alpha() << ")";
}

// --- dead-zone bar -------------------------------------------------------------------------

struct ColumnProbe {
    int x;
    QColor colour;
};

struct DeadZonePixelCase {
    const char* name;
    ChannelSetup setup;
    std::vector<ColumnProbe> probes;
};

// The cases imply a bar 376 columns wide: a raw 32768 of 65535 fills columns 0 to 187, and a dead
// zone of 10000 shades the whole bar.
TEST(paintDeadZone, BarEndsAndShadingsLieOnTheirColumns) {
    const DeadZonePixelCase cases[] = {
        {"defaults: grey only", [](Channel&) {}, {{0, kGray}, {375, kGray}}},
        {"raw half way", [](Channel& c) { c.ChannelValue = 32768; }, {{187, kLightBlue}, {188, kGray}}},
        {"raw full scale", [](Channel& c) { c.ChannelValue = 65535; }, {{0, kLightBlue}, {375, kLightBlue}}},
        {"start dead zone at its limit",
         [](Channel& c) { c.DeadZoneMin = 10000; },
         {{0, shaded(kGray)}, {375, shaded(kGray)}}},
        {"end dead zone at its limit",
         [](Channel& c) { c.DeadZoneMax = 10000; },
         {{0, shaded(kGray)}, {375, shaded(kGray)}}},
        {"both dead zones at their limits over a full bar",
         [](Channel& c) {
             c.DeadZoneMin = 10000;
             c.DeadZoneMax = 10000;
             c.ChannelValue = 65535;
         },
         {{0, shaded(kLightBlue, 2)}, {375, shaded(kLightBlue, 2)}}},
        {"calibrated travel with both dead zones",
         [](Channel& c) {
             // Here the expected columns follow the calibrated travel of 40000: DeadZoneMin 1000
             // is a tenth of it, ending at raw 14000, about column 80; DeadZoneMax 2500 shades the
             // top quarter from raw 40000, about column 229.
             c.CalibMin = 10000;
             c.CalibMax = 50000;
             c.DeadZoneMin = 1000;
             c.DeadZoneMax = 2500;
             c.ChannelValue = 32768;
         },
         {{79, shaded(kLightBlue)},
          {80, kLightBlue},
          {187, kLightBlue},
          {188, kGray},
          {228, kGray},
          {229, shaded(kGray)},
          {375, shaded(kGray)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = render(paintDeadZone, channelWith(c.setup), kDeadZoneBox);
        for (const int row : {0, 26}) {  // above and below the text
            for (const auto& probe : c.probes) {
                EXPECT_TRUE(colourAt(image, probe.x, row, probe.colour));
            }
        }
    }
}

// Unions a 1x1 rectangle per dark pixel; QRect starts null, so the result stays null when no text
// was drawn.
QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).green() < 100) {  // darker than any bar or shading
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

TEST(paintDeadZone, TextIsCentredWithItsTopAtRowTwo) {
    Channel c(0);
    c.ChannelValueDeadZone = 32768;
    c.ChannelValue = 65535;  // a full bar: the text stays black on blue
    const QImage image = render(paintDeadZone, c, kDeadZoneBox);
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isNull()) << "no text drawn";

    // Where the glyphs of a line whose box is centred on x = 188 with its top at y = 2 leave ink.
    QFont font("Arial", 13, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    const QString text = "50.00% - 32768 (RAW: 65535)";
    const QFontMetrics metrics(font, &image);
    const QRect glyphs = metrics.tightBoundingRect(text);
    // A line centred on x = 188 starts half its advance to the left; its first ink lies
    // tightBoundingRect's left beyond that start.
    const double lineLeft = 188 - metrics.horizontalAdvance(text) / 2.0;
    EXPECT_NEAR(ink.left(), lineLeft + glyphs.left(), 1.5);
    EXPECT_NEAR(ink.width(), glyphs.width(), 2);
    // Top 2 plus the ascent is the baseline; tightBoundingRect's top is measured from the
    // baseline, so adding it gives the first inked row.
    EXPECT_NEAR(ink.top(), 2 + metrics.ascent() + glyphs.top(), 1);
    EXPECT_NEAR(ink.height(), glyphs.height(), 1);
    EXPECT_GE(metrics.height(), 16) << "13 points is about 17 pixels on a 96 dpi surface";
}

// --- input and output bars -----------------------------------------------------------------

struct BarPixelCase {
    int reading;
    int lastFilled;  // -1: nothing filled
};

// The cases imply a 200-column bar: 328 of 65535 is one column (0), 32768 fills columns 0 to 99
// and full scale all 200.
TEST(paintInput, FillsFromTheLeftUpToTheReading) {
    const BarPixelCase cases[] = {{0, -1}, {328, 0}, {32768, 99}, {65535, 199}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        Channel ch(0);
        ch.ChannelValueDeadZone = c.reading;
        const QImage image = render(paintInput, ch, kInputBox);
        for (const int row : {0, 24}) {
            if (c.lastFilled >= 0) {
                EXPECT_TRUE(colourAt(image, 0, row, kLightBlue));
                EXPECT_TRUE(colourAt(image, c.lastFilled, row, kLightBlue));
            }
            // A full bar leaves no column beside it inside the image to check.
            if (c.lastFilled < 199) {
                EXPECT_TRUE(colourAt(image, c.lastFilled + 1, row, kUntouched))
                    << "background beside the bar";
            }
        }
    }
}

TEST(paintOutput, RisesFromTheBottomUpToTheOutput) {
    struct Case {
        int reading;
        int firstFilled;
        int lastFilled;
    };
    const Case cases[] = {
        {0, 198, 198},  // only the bottom row, under the border
        {32768, 99, 198},
        {65535, 0, 197},  // starts above the box; the box-high fill ends a row short
        {90000, 0, 197},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reading);
        Channel ch(0);
        ch.ChannelValueCalculated = c.reading;
        const QImage image = render(paintOutput, ch, kOutputBox);
        for (const int column : {0, 28}) {
            EXPECT_TRUE(colourAt(image, column, c.firstFilled, kLightBlue));
            EXPECT_TRUE(colourAt(image, column, c.lastFilled, kLightBlue));
            if (c.firstFilled > 0) {
                EXPECT_TRUE(colourAt(image, column, c.firstFilled - 1, kUntouched));
            }
            // Row 198 is the bottom of the image, so a fill ending there has nothing below it to
            // check.
            if (c.lastFilled < 198) {
                EXPECT_TRUE(colourAt(image, column, c.lastFilled + 1, kUntouched));
            }
        }
    }
}

// A bordered box as the main window paints it: the painter starts at the client area, one pixel
// in from the outer corner, and is moved back onto the outer corner.
QImage renderClientArea(PaintFunction paint, const Channel& channel, GuiSize box) {
    // The image is two pixels smaller than the box and the painter moves back by one, so the
    // one-pixel border on each side falls off the image and only the client area remains.
    QImage client(box.X - 2, box.Y - 2, QImage::Format_ARGB32_Premultiplied);
    client.fill(kUntouched);
    QPainter painter(&client);
    painter.translate(-1, -1);
    paint(channel, painter, box);
    return client;
}

bool allPixels(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!colourAt(image, x, y, colour)) {
                return false;
            }
        }
    }
    return true;
}

TEST(BorderedBoxes, EmptyAndFullBarsFillNoneOrAllOfTheClientArea) {
    struct Case {
        const char* name;
        PaintFunction paint;
        GuiSize box;
        // A pointer to member lets one loop set whichever reading each painter uses.
        int32_t Channel::*reading;
    };
    const Case cases[] = {
        {"output", paintOutput, kOutputBox, &Channel::ChannelValueCalculated},
        {"input", paintInput, kInputBox, &Channel::ChannelValueDeadZone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Channel ch(0);
        ch.*c.reading = 0;
        EXPECT_TRUE(allPixels(renderClientArea(c.paint, ch, c.box), kUntouched))
            << "a zero reading looks empty";
        ch.*c.reading = 65535;
        EXPECT_TRUE(allPixels(renderClientArea(c.paint, ch, c.box), kLightBlue)) << "full scale fills it";
    }
}

TEST(BorderedBoxes, DeadZoneTextIsCentredInTheClientArea) {
    Channel c(0);
    c.ChannelValue = 65535;
    const QImage client = renderClientArea(paintDeadZone, c, kDeadZoneBox);
    const QRect ink = inkBounds(client);
    // (left + right + 1) / 2 is the ink's centre counting the far edge of its right pixel; it must
    // lie within 3 pixels of the client's centre.
    EXPECT_NEAR((ink.left() + ink.right() + 1) / 2.0, client.width() / 2.0, 3.0);
}

// --- response-curve plot --------------------------------------------------------------------

const std::array<int, 11> kTickRows = {0, 19, 39, 59, 79, 98, 118, 138, 158, 178, 197};
const std::array<int, 11> kTickColumns = {10, 29, 49, 69, 89, 109, 129, 149, 169, 189, 208};

// Ticks 0, 5 and 10, the ends and the middle, are major at 10 pixels; the rest are minor at 5.
int tickLength(int i) {
    return i % 5 == 0 ? 10 : 5;
}

TEST(paintAdjustment, FrameAndTicksAreTheOnlyInkOutsideThePlot) {
    // A white background lets every pixel outside the outline be classed as black tick or
    // untouched white.
    const QImage image = render(paintAdjustment, Channel(0), kPlotBox, kWhite);
    // The outline runs from x = 10 to 209 and from y = 0 to 198.
    for (int y = 0; y <= 198; ++y) {
        EXPECT_TRUE(colourAt(image, 10, y, kBlack));
        EXPECT_TRUE(colourAt(image, 209, y, kBlack));
    }
    for (int x = 10; x <= 209; ++x) {
        EXPECT_TRUE(colourAt(image, x, 0, kBlack));
        EXPECT_TRUE(colourAt(image, x, 198, kBlack));
    }
    // Left of the outline: a tick reaching in from x = 0 (major) or x = 5 (minor), nothing else.
    for (int y = 0; y < 209; ++y) {
        for (int x = 0; x < 10; ++x) {
            bool tick = false;
            for (int i = 0; i <= 10; ++i) {
                tick |= y == kTickRows[i] && x >= 10 - tickLength(i);
            }
            EXPECT_TRUE(colourAt(image, x, y, tick ? kBlack : kWhite));
        }
    }
    // Below the outline: ticks down to y = 208 (major) or 203 (minor).
    for (int y = 199; y < 209; ++y) {
        for (int x = 10; x < 210; ++x) {
            bool tick = false;
            for (int i = 0; i <= 10; ++i) {
                tick |= x == kTickColumns[i] && y <= 198 + tickLength(i);
            }
            EXPECT_TRUE(colourAt(image, x, y, tick ? kBlack : kWhite));
        }
    }
}

// A plot pixel given in plot coordinates (origin at (10, 0) of the box).
bool isCurveInk(const QImage& image, QPoint plotPixel) {
    const QColor c = image.pixelColor(plotPixel + QPoint(10, 0));
    // White, black and grey have equal channels and fail this; the light blue line passes with 227
    // - 54 = 173.
    return c.blue() - c.red() > 60;
}

bool insidePlot(QPoint p) {
    // Only pixels strictly inside the frame count, so a segment middle on the frame, whose black
    // would hide the curve, is not probed.
    return p.x() >= 1 && p.x() <= 198 && p.y() >= 1 && p.y() <= 197;
}

struct CurveCase {
    const char* name;
    ChannelSetup setup;
    std::vector<QPoint> blankPixels;  // away from the curve, in plot coordinates
};

// Every CurveLine mark whose rounded middle lies inside the frame must show curve ink there, tying
// the painter to the marks adjustmentPlot computes; probed > 0 keeps a case from passing with no
// segment checked.
TEST(paintAdjustment, CurveRunsThroughEverySegmentItsGeometryGives) {
    const CurveCase cases[] = {
        {"linear", [](Channel&) {}, {{150, 150}, {50, 50}}},
        {"linear at half limit", [](Channel& c) { c.BrakeOutputLimit = 500; }, {{150, 48}, {20, 150}}},
        {"exponential p = 2",
         [](Channel& c) {
             c.CalcType = Exponential;
             c.Exponent = kExponentZero + 10000;
         },
         {{99, 97}, {150, 48}}},
        {"exponential p = 0.5",
         [](Channel& c) {
             c.CalcType = Exponential;
             c.Exponent = kExponentZero - 10000;
         },
         {{99, 97}, {150, 150}}},
        {"one point",
         [](Channel& c) {
             c.CalcType = OnePoint;
             c.OnePointOffset = 200;
             c.OnePointValue = 800;
         },
         {{99, 97}, {39, 150}}},
        {"multi point with edge entries",
         [](Channel& c) {
             c.CalcType = MultiPoint;
             // The points alternate between 0 and 1000, so the curve zigzags and leaves places
             // such as (99, 50) blank.
             c.MultiPointArray = {0, 1000, 0, 1000, 0, 1000, 0, 1000, 0};
         },
         {{99, 50}, {10, 50}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Channel channel = channelWith(c.setup);
        const QImage image = render(paintAdjustment, channel, kPlotBox, kWhite);
        int probed = 0;
        for (const PlotMark& m : adjustmentPlot(channel, kPlotBox).marks) {
            // The middle is averaged in floating point and rounded to the nearest pixel.
            const QPoint middle = ((QPointF(m.from) + QPointF(m.to)) / 2).toPoint();
            if (m.kind == PlotMark::Kind::CurveLine && insidePlot(middle)) {
                EXPECT_TRUE(isCurveInk(image, middle))
                    << "segment middle at (" << middle.x() << ", " << middle.y() << ")";
                ++probed;
            }
        }
        EXPECT_GT(probed, 0);
        for (const QPoint& blank : c.blankPixels) {
            EXPECT_TRUE(colourAt(image, blank.x() + 10, blank.y(), kWhite));
        }
    }
}

TEST(paintAdjustment, DotsMarkThePointsAndTheSelectedOneStandsOut) {
    Channel c(0);
    c.CalcType = MultiPoint;
    // Point 4 is the one at (99, 99), the only probe expected in kLightBlueSelect.
    c.selected = 4;
    c.ChannelValueDeadZone = 39520;    // live position at column 120
    c.ChannelValueCalculated = 45676;  // and row 60, away from the probed dots
    const QImage image = render(paintAdjustment, c, kPlotBox, kWhite);
    // A dot is centred on its point's pixel and covers it and its neighbours in full.
    const std::pair<QPoint, QColor> probes[] = {
        {{39, 158}, kLightBlue},      {{38, 157}, kLightBlue}, {{99, 99}, kLightBlueSelect},
        {{97, 99}, kLightBlueSelect}, {{179, 19}, kLightBlue}, {{198, 1}, kLightBlue},  // E's inner quarter
        {{1, 197}, kLightBlue},                                                         // S's inner quarter
    };
    for (const auto& [at, colour] : probes) {
        EXPECT_TRUE(colourAt(image, at.x() + 10, at.y(), colour));
    }
}

TEST(paintAdjustment, LivePositionCrossesOverTheCurve) {
    Channel c(0);
    c.ChannelValueDeadZone = 32768;    // column 99
    c.ChannelValueCalculated = 16384;  // row 149
    const QImage image = render(paintAdjustment, c, kPlotBox, kWhite);
    // 2 pixels wide, centred on the pixel: full on it, half on each side.
    const QColor half((kGray.red() + 255) / 2, (kGray.green() + 255) / 2, (kGray.blue() + 255) / 2);
    const std::pair<QPoint, QColor> probes[] = {
        {{99, 20}, kGray},    {{98, 20}, half},     {{100, 20}, half},  {{97, 20}, kWhite},
        {{101, 20}, kWhite},  {{160, 149}, kGray},  {{160, 148}, half}, {{160, 150}, half},
        {{160, 147}, kWhite}, {{160, 151}, kWhite}, {{99, 99}, kGray},  // where it crosses the diagonal
    };
    for (const auto& [at, colour] : probes) {
        EXPECT_TRUE(colourAt(image, at.x() + 10, at.y(), colour));
    }
}

// --- channel states outside every range ----------------------------------------------------

std::vector<std::pair<const char*, ChannelSetup>> outOfRangeStates() {
    // Each state pushes one field or a combination past its range, to the int limits, or into an
    // inconsistent order; both OutOfRange tests and the plot-frame test run over all of them.
    return {
        {"defaults", [](Channel&) {}},
        {"raw reading above CalibMax",
         [](Channel& c) {
             c.CalibMax = 30000;
             c.ChannelValue = 65535;
         }},
        {"readings past full scale",
         [](Channel& c) { c.ChannelValue = c.ChannelValueDeadZone = c.ChannelValueCalculated = 70000; }},
        {"negative readings",
         [](Channel& c) { c.ChannelValue = c.ChannelValueDeadZone = c.ChannelValueCalculated = -5000; }},
        {"largest readings",
         [](Channel& c) { c.ChannelValue = c.ChannelValueDeadZone = c.ChannelValueCalculated = INT32_MAX; }},
        {"smallest readings",
         [](Channel& c) { c.ChannelValue = c.ChannelValueDeadZone = c.ChannelValueCalculated = INT32_MIN; }},
        {"CalibMax below CalibMin",
         [](Channel& c) {
             c.CalibMin = 60000;
             c.CalibMax = 1000;
             c.DeadZoneMin = c.DeadZoneMax = 2000;
         }},
        {"zero-width calibration",
         [](Channel& c) {
             c.CalibMin = c.CalibMax = 30000;
             c.DeadZoneMin = c.DeadZoneMax = 5000;
         }},
        {"calibration at the int limits",
         [](Channel& c) {
             c.CalibMin = INT32_MIN;
             c.CalibMax = INT32_MAX;
             c.DeadZoneMin = INT32_MAX;
             c.DeadZoneMax = INT32_MIN;
         }},
        {"dead zones past 100 %", [](Channel& c) { c.DeadZoneMin = c.DeadZoneMax = 30000; }},
        {"negative dead zones", [](Channel& c) { c.DeadZoneMin = c.DeadZoneMax = -30000; }},
        {"limit above 1000", [](Channel& c) { c.BrakeOutputLimit = 65535; }},
        {"negative limit", [](Channel& c) { c.BrakeOutputLimit = -1000; }},
        {"largest limit, exponential",
         [](Channel& c) {
             c.BrakeOutputLimit = INT32_MAX;
             c.CalcType = Exponential;
         }},
        {"CalcType 7", [](Channel& c) { c.CalcType = static_cast<CALCTYPE>(7); }},
        {"negative CalcType", [](Channel& c) { c.CalcType = static_cast<CALCTYPE>(-1); }},
        {"exponent 0 (k = -32.767)",
         [](Channel& c) {
             c.CalcType = Exponential;
             c.Exponent = 0;
         }},
        {"exponent 65535",
         [](Channel& c) {
             c.CalcType = Exponential;
             c.Exponent = 65535;
         }},
        {"largest exponent",
         [](Channel& c) {
             c.CalcType = Exponential;
             c.Exponent = INT32_MAX;
         }},
        {"largest exponent at zero limit",
         [](Channel& c) {
             c.CalcType = Exponential;
             c.Exponent = INT32_MAX;
             c.BrakeOutputLimit = 0;
         }},
        {"smallest exponent",
         [](Channel& c) {
             c.CalcType = Exponential;
             c.Exponent = INT32_MIN;
         }},
        {"one point outside the plot",
         [](Channel& c) {
             c.CalcType = OnePoint;
             c.OnePointOffset = INT32_MAX;
             c.OnePointValue = INT32_MIN;
             c.BrakeOutputLimit = INT32_MAX;
         }},
        {"one point negative",
         [](Channel& c) {
             c.CalcType = OnePoint;
             c.OnePointOffset = -500;
             c.OnePointValue = 3000;
         }},
        {"multi point at the int limits",
         [](Channel& c) {
             c.CalcType = MultiPoint;
             c.MultiPointArray = {INT32_MAX, INT32_MIN, 0, INT32_MAX, -1, 1001, INT32_MIN, 65535, INT32_MAX};
             c.BrakeOutputLimit = INT32_MAX;
         }},
        {"selected past the last point",
         [](Channel& c) {
             c.CalcType = MultiPoint;
             c.selected = 9;
         }},
        {"selected negative",
         [](Channel& c) {
             c.CalcType = MultiPoint;
             c.selected = INT32_MIN;
         }},
    };
}

const std::pair<const char*, PaintFunction> kGraphs[] = {
    {"dead zone", paintDeadZone},
    {"input", paintInput},
    {"output", paintOutput},
    {"adjustment", paintAdjustment},
};

TEST(OutOfRange, NothingIsPaintedOutsideTheBox) {
    // Besides the real boxes these include empty, one- to three-pixel, thin, near-tick-size and
    // negative sides.
    const GuiSize boxes[] = {kDeadZoneBox, kInputBox, kPlotBox, kOutputBox, {0, 0},   {1, 1},   {2, 2},
                             {5, 40},      {40, 5},   {11, 11}, {12, 12},   {13, 13}, {-3, 10}, {10, -3}};
    constexpr int margin = 16;
    for (const auto& [stateName, setup] : outOfRangeStates()) {
        const Channel channel = channelWith(setup);
        for (const auto& [graphName, paint] : kGraphs) {
            for (const GuiSize& box : boxes) {
                SCOPED_TRACE(testing::Message()
                             << stateName << ", " << graphName << ", " << box.X << " x " << box.Y);
                const QImage image = render(paint, channel, box, kUntouched, margin);
                const QRect inside(margin, margin, std::max(box.X, 0), std::max(box.Y, 0));
                int touched = 0;
                for (int y = 0; y < image.height(); ++y) {
                    for (int x = 0; x < image.width(); ++x) {
                        // image.pixel is 0 only for the untouched transparent fill, so any ink
                        // outside the box counts.
                        touched += !inside.contains(x, y) && image.pixel(x, y) != 0;
                    }
                }
                EXPECT_EQ(touched, 0);
            }
        }
    }
}

// Boxes past kMaxGraphSide or at the int limits must draw nothing at all, checked on a 32 x 32
// image at the painter's origin.
TEST(OutOfRange, BoxesNoScreenCouldHoldDrawNothing) {
    const GuiSize boxes[] = {
        {kMaxGraphSide + 1, 20}, {20, kMaxGraphSide + 1}, {INT_MAX, INT_MAX}, {INT_MIN, 5}};
    for (const auto& [graphName, paint] : kGraphs) {
        for (const GuiSize& box : boxes) {
            SCOPED_TRACE(testing::Message() << graphName << ", " << box.X << " x " << box.Y);
            QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
            image.fill(kUntouched);
            QPainter painter(&image);
            paint(Channel(0), painter, box);
            // Ending the painter before reading the pixels makes sure all its drawing has reached
            // the image.
            painter.end();
            EXPECT_TRUE(allPixels(image, kUntouched));
        }
    }
}

TEST(OutOfRange, CurveStaysInsideThePlotFrame) {
    // Outside the frame's inside, every state leaves exactly the frame and ticks of an empty plot.
    const QImage empty =
        render(paintAdjustment, channelWith([](Channel& c) { c.CalcType = static_cast<CALCTYPE>(7); }),
               kPlotBox, kWhite);
    // The frame's inside in box coordinates: plot columns 1 to 198 shifted by 10, rows 1 to 197,
    // as insidePlot uses.
    const QRect inside(11, 1, 198, 197);
    std::vector<std::pair<const char*, ChannelSetup>> states = outOfRangeStates();
    states.push_back({"live position on the frame", [](Channel& c) {
                          c.ChannelValueDeadZone = 65535;
                          c.ChannelValueCalculated = 65535;
                      }});
    // BrakeOutputLimit 2000 is twice full scale, beyond the 500 and 1000 values used above.
    states.push_back({"limit twice full", [](Channel& c) { c.BrakeOutputLimit = 2000; }});
    for (const auto& [stateName, setup] : states) {
        SCOPED_TRACE(stateName);
        const QImage image = render(paintAdjustment, channelWith(setup), kPlotBox, kWhite);
        int differing = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                differing += !inside.contains(x, y) && image.pixel(x, y) != empty.pixel(x, y);
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// The painter is given a translation, no clipping, antialiasing off and a 3-pixel red pen; each
// painter must hand all of these back, or its changes would carry into whatever the caller paints
// next.
TEST(PaintState, TheCallersPainterIsLeftAsItWas) {
    for (const auto& [graphName, paint] : kGraphs) {
        SCOPED_TRACE(graphName);
        QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.translate(7, 3);
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QPen pen(Qt::red, 3);
        painter.setPen(pen);
        Channel c(0);
        c.CalcType = MultiPoint;
        // kPlotBox is used for every painter here, as only the painter's state is checked, not the
        // drawing.
        paint(c, painter, kPlotBox);
        EXPECT_EQ(painter.transform(), QTransform::fromTranslate(7, 3));
        EXPECT_FALSE(painter.hasClipping());
        EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing));
        EXPECT_EQ(painter.pen(), pen);
    }
}

}  // namespace
