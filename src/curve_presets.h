#pragma once

#include <functional>

#include "curve_editors.h"

class QWidget;

// Ready curve shapes on the curve box's context menu: "Linear", "Progressive", "Degressive" and
// "S-curve". Each is put in through the editors, kind first, as a player would type it, inside
// `asOneEdit`, which makes all it changes one change of the settings.
void addCurvePresets(QWidget* box, const CurveEditors& editors,
                     std::function<void(const std::function<void()>&)> asOneEdit);
