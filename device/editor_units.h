#pragma once

#include <cstdint>

// The main window's spin boxes show channel fields in the user's units (percent, curve steps).
// A box keeps its value to `valueDecimals` places, which hold every field value exactly, and
// shows `displayDecimals` of them.
enum class EditorKind {
    StartDeadZone,    // DeadZoneMin, percent
    EndDeadZone,      // DeadZoneMax, percent (clutch and throttle)
    MaxBrakeForce,    // DeadZoneMax of the brake, shown as 100 % minus the end dead zone
    OutputLimit,      // BrakeOutputLimit, percent
    Exponent,         // Exponent, curve steps -32.0 to 32.0
    OnePointValue,    // OnePointValue, percent off the middle
    OnePointOffset,   // OnePointOffset, percent off the middle
    MultiPointIndex,  // selected + 1
    MultiPointValue,  // MultiPointArray entry, percent
};

struct EditorFormat {
    double minimum, maximum, singleStep, startValue;
    int displayDecimals;
    int valueDecimals;
};

EditorFormat editorFormat(EditorKind kind);

// The box value that shows a field.
double boxValueFromField(EditorKind kind, int32_t field);

// The field a box value stands for, by decimal arithmetic on the digits the box holds: 0.53 %
// is 53 ten-thousandths, not the 52 that binary floating point would give. Digits below the
// field's resolution are dropped (12.345 % start dead zone is 1234).
int32_t fieldFromBoxValue(EditorKind kind, double boxValue);
