/*
 * Converts between channel fields and the values the spin boxes show. From field to box, the field
 * is scaled and offset in floating point. From box to field, the box value is first rounded to a
 * whole number of its held steps, and then exact integer division drops the digits below the
 * field's resolution.
 */
#include "editor_units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int64_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// The box's value as a whole number of the smallest steps it holds (ten-thousandths for four
// decimals).
int64_t heldUnits(EditorKind kind, double boxValue) {
    // For a box of range 0 to 100 there are four held decimals, so 0.53 becomes llround(5300.0…) =
    // 5300.
    return std::llround(boxValue * static_cast<double>(kPowersOfTen[heldDecimals(editorFormat(kind))]));
}

// trunc(v × 10^places) for v given in `units` of 10^-held.
int64_t truncated(int64_t units, int held, int places) {
    // Integer division truncates toward zero, so -0.25 one-point value (-25000 units, held 5)
    // gives -2 and the field 498.
    return units / kPowersOfTen[held - places];
}

// The same rounded to the nearest, halves away from zero.
int64_t nearest(int64_t units, int held, int places) {
    const int64_t step = kPowersOfTen[held - places];
    const int64_t whole = units / step;
    // For example, 0.34 with held 5 and places 1: the step is 10000, whole is 3 and the remainder
    // 4000; 8000 < 10000, so the result stays 3.
    if (2 * std::abs(units % step) < step) {
        return whole;
    }
    return units < 0 ? whole - 1 : whole + 1;
}

}  // namespace

EditorFormat editorFormat(EditorKind kind) {
    switch (kind) {
        case EditorKind::StartDeadZone:
            return {0, 100, 1, 0, 3, 3};
        case EditorKind::EndDeadZone:
        case EditorKind::MaxBrakeForce:
            return {0, 100, 1, 100, 3, 3};
        case EditorKind::OutputLimit:
            return {0, 100, 1, 100, 1, 1};
        case EditorKind::Exponent:
            return {-32, 32, 0.1, 0, 1, 3};
        case EditorKind::OnePointValue:
        case EditorKind::OnePointOffset:
            return {-49, 49, 1, 0, 1, 1};
        case EditorKind::MultiPointIndex:
            return {1, 9, 1, 1, 0, 0};
        case EditorKind::MultiPointValue:
            return {0, 100, 1, 10, 1, 1};
    }
    // Reached only for a value outside the enumerators.
    return {0, 0, 0, 0, 0, 0};
}

int heldDecimals(const EditorFormat& format) {
    constexpr int kSignificantDigits = 7;
    const double largest = std::max(std::abs(format.minimum), std::abs(format.maximum));
    int integerDigits = 1;
    // For 0 to 100: 10 ≤ 100 and 100 ≤ 100 give three integer digits, so four decimals are held.
    // For -32 to 32 there are two digits and five decimals, and for 1 to 9 six decimals.
    for (double power = 10; power <= largest; power *= 10) {
        ++integerDigits;
    }
    return kSignificantDigits - integerDigits;
}

double boxValueFromField(EditorKind kind, int32_t field) {
    switch (kind) {
        case EditorKind::StartDeadZone:
        case EditorKind::EndDeadZone:
            return field / 100.0;
        case EditorKind::MaxBrakeForce:
            // Computed in 64 bits so that a field near the int32 minimum cannot overflow the
            // subtraction.
            return (10000 - static_cast<int64_t>(field)) / 100.0;
        case EditorKind::OutputLimit:
        case EditorKind::MultiPointValue:
            return field / 10.0;
        case EditorKind::Exponent:
            return (static_cast<int64_t>(field) - 32767) / 1000.0;
        case EditorKind::OnePointValue:
        case EditorKind::OnePointOffset:
            return (static_cast<int64_t>(field) - 500) / 10.0;
        case EditorKind::MultiPointIndex:
            // The field `selected` runs from 0 to 8, and the box shows it as 1 to 9.
            return field + 1;
    }
    return 0;
}

int32_t fieldFromBoxValue(EditorKind kind, double boxValue) {
    const int held = heldDecimals(editorFormat(kind));
    const int64_t units = heldUnits(kind, boxValue);
    switch (kind) {
        case EditorKind::StartDeadZone:
        case EditorKind::EndDeadZone:
            return static_cast<int32_t>(truncated(units, held, 2));
        case EditorKind::MaxBrakeForce:
            // The units are subtracted from 100 % before truncating: 87.65 is 876500 units,
            // 1000000 − 876500 = 123500, and dividing by 100 gives 1235, which shows back as
            // 87.65.
            return static_cast<int32_t>(truncated(100 * kPowersOfTen[held] - units, held, 2));
        case EditorKind::OutputLimit:
        case EditorKind::MultiPointValue:
            return static_cast<int32_t>(truncated(units, held, 1));
        case EditorKind::Exponent:
            // Truncated after the offset is added, so toward the smaller field below zero too.
            return static_cast<int32_t>(truncated(units + 32767 * kPowersOfTen[held - 3], held, 3));
        case EditorKind::OnePointValue:
            return static_cast<int32_t>(500 + truncated(units, held, 1));
        case EditorKind::OnePointOffset:
            return static_cast<int32_t>(500 + nearest(units, held, 1));
        case EditorKind::MultiPointIndex:
            return static_cast<int32_t>(truncated(units, held, 0) - 1);
    }
    // Reached only for a value outside the enumerators.
    return 0;
}
