/*
 * Checks two pointer queries on the standard plot box: curvePointAt, which returns the index of
 * the editable curve point under the pointer (or none), and curvePlaceAt, which turns a pointer
 * position into travel and output on the curve's scale. Each test walks a table of cases, and
 * SCOPED_TRACE labels any failure with its row.
 */
#include <gtest/gtest.h>

#include "curve_grip.h"
#include "graph_sizes.h"

namespace {

// A default Channel(0) with only its curve kind changed, so every grab case differs from the
// others by kind and pointer alone.
Channel channelOfKind(CALCTYPE kind) {
    Channel c(0);
    c.CalcType = kind;
    return c;
}

// Box coordinates: the plot starts 10 pixels in, so the default multi-point dots lie at
// (29, 178) to (189, 19) and the one-point bend at (109, 99).
TEST(CurveGrip, APointerOnOrNearADotGrabsItAndNothingElseDoes) {
    const struct {
        CALCTYPE kind;
        QPoint pointer;
        // Empty means the pointer grabs no point.
        std::optional<int> grabbed;
    } cases[] = {
        {MultiPoint, {29, 178}, 0}, {MultiPoint, {109, 99}, 4},   {MultiPoint, {189, 19}, 8},
        {MultiPoint, {115, 93}, 4}, {MultiPoint, {116, 99}, {}},  {MultiPoint, {10, 198}, {}},
        {OnePoint, {109, 99}, 0},   {OnePoint, {104, 104}, 0},    {OnePoint, {29, 178}, {}},
        {Linear, {109, 99}, {}},    {Exponential, {109, 99}, {}},
    };
    // Six pixels off the middle dot on both axes still grabs index 4, but seven pixels off
    // horizontally grabs nothing. The plot corner at (10, 198) is not a grabbable dot. A one-point
    // curve's only index is its bend, and linear and exponential curves offer no points at all,
    // even over the centre.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind << " at " << c.pointer.x() << "," << c.pointer.y());
        EXPECT_EQ(curvePointAt(channelOfKind(c.kind), kPlotBox, c.pointer), c.grabbed);
    }
}

// Travel comes from x and output from y, so (109, 99) is 99 of 199 pixels across (497) and half
// the 198 rows up (500). Pointers outside the plot are clamped to 0 or 1000. With limit 500, y 149
// gives 495 and the top row gives 1000, so output is measured against the limit. A zero limit
// still yields travel but no output.
TEST(CurveGrip, APlaceIsTravelAndOutputOnTheCurvesScaleKeptInsideThePlot) {
    const struct {
        int limit;
        QPoint pointer;
        int travel;
        std::optional<int> output;
    } cases[] = {
        {1000, {10, 198}, 0, 0},    {1000, {209, 0}, 1000, 1000},   {1000, {109, 99}, 497, 500},
        {1000, {-40, 400}, 0, 0},   {1000, {400, -40}, 1000, 1000}, {500, {109, 149}, 497, 495},
        {500, {109, 0}, 497, 1000}, {0, {109, 99}, 497, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "limit " << c.limit << " at " << c.pointer.x() << "," << c.pointer.y());
        Channel channel(0);
        channel.BrakeOutputLimit = c.limit;
        const CurvePlace place = curvePlaceAt(channel, kPlotBox, c.pointer);
        EXPECT_EQ(place.travel, c.travel);
        EXPECT_EQ(place.output, c.output);
    }
}

}  // namespace
