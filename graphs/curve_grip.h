#pragma once

#include <QPoint>
#include <optional>

#include "channel.h"

// The points of the curve plot a player can drag: the one-point bend, or the nine multi-point
// entries. Positions are in box coordinates, as the plot's own geometry takes them.

// The point under `position`: 0 for the one-point bend, 0 to 8 for a multi-point entry; none for
// the other curve kinds or when no dot lies within reach.
std::optional<int> curvePointAt(const Channel& channel, GuiSize box, QPoint position);

// What a point dropped at `position` stands for, in per mille and kept inside the plot: travel
// across, and output up as a share of the output limit (the curve's own scale). No output when
// the limit is 0, since every output then lies on the bottom row.
struct CurvePlace {
    int travel = 0;
    std::optional<int> output;
};
CurvePlace curvePlaceAt(const Channel& channel, GuiSize box, QPoint position);
