#pragma once

#include <cstdint>

// The main window's spin boxes show channel fields in the user's units (percent, curve steps).
// A box holds its value to seven significant digits, so that steps of hundredths add up exactly
// however many decimals it shows; it shows `displayDecimals` of them and takes `typedDecimals`
// from the keyboard, which hold every field value exactly.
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
    int typedDecimals;
};

EditorFormat editorFormat(EditorKind kind);

// The decimals a box holds: seven significant digits at the largest value of its range.
int heldDecimals(const EditorFormat& format);

// The box value that shows a field.
double boxValueFromField(EditorKind kind, int32_t field);

// The field a box value stands for, by decimal arithmetic on the digits the box holds: 0.53 %
// is 53 ten-thousandths, not the 52 that binary floating point would give. Digits below the
// field's resolution are dropped (12.345 % start dead zone is 1234), except the one-point
// input's, which rounds to the nearest with halves away from zero (-0.25 % off the middle is 497).
int32_t fieldFromBoxValue(EditorKind kind, double boxValue);
