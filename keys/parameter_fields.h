#pragma once

#include <cstdint>

#include "channel.h"
#include "editor_units.h"
#include "key_type.h"

class HidDevice;

// The channel field a parameter adjusts, and the kind of editor that shows it.
struct ParameterField {
    int pedal;  // channel index: 0 clutch, 1 brake, 2 throttle
    EditorKind editor;
    int32_t Channel::*field;
};

ParameterField parameterField(KeyEventType type);

// The parameter's current value on `unit` in the editor's units, as the overlay shows it; NaN
// without a unit or for a type past the table.
float keyConfigValue(int type, const HidDevice* unit);
