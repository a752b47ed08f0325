#pragma once

#include <QRadioButton>
#include <functional>

#include "channel.h"
#include "editor_spin_box.h"

// The curve editors of one pedal and the channel they edit. Whatever changes the curve from the
// plot goes through these boxes, so the unit hears of it as of any other edit.
struct CurveEditors {
    QRadioButton* kinds[4];  // by CALCTYPE
    EditorSpinBox* exponent;
    EditorSpinBox* onePointValue;
    EditorSpinBox* onePointOffset;
    EditorSpinBox* multiPointIndex;
    EditorSpinBox* multiPointValue;
    std::function<const Channel*()> channel;  // none while no unit is shown
};
