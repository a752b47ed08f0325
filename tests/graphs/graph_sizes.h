#pragma once

#include "channel.h"

// The picture boxes as the main window lays them out, outer sizes.
inline constexpr GuiSize kDeadZoneBox{376, 27};
inline constexpr GuiSize kInputBox{200, 25};
inline constexpr GuiSize kPlotBox{210, 209};
inline constexpr GuiSize kOutputBox{29, 199};
