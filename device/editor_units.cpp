#include "editor_units.h"

#include <cmath>

namespace {

constexpr int32_t kPowersOfTen[] = {1, 10, 100, 1000};

// The box's value as a whole number of its smallest steps (thousandths for three decimals).
int64_t boxUnits(EditorKind kind, double boxValue) {
    return std::llround(boxValue * kPowersOfTen[editorFormat(kind).valueDecimals]);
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
    return {0, 0, 0, 0, 0, 0};
}

double boxValueFromField(EditorKind kind, int32_t field) {
    switch (kind) {
        case EditorKind::StartDeadZone:
        case EditorKind::EndDeadZone:
            return field / 100.0;
        case EditorKind::MaxBrakeForce:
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
            return field + 1;
    }
    return 0;
}

int32_t fieldFromBoxValue(EditorKind kind, double boxValue) {
    const int64_t units = boxUnits(kind, boxValue);
    switch (kind) {
        case EditorKind::StartDeadZone:
        case EditorKind::EndDeadZone:
            return static_cast<int32_t>(units / 10);
        case EditorKind::MaxBrakeForce:
            return static_cast<int32_t>((100000 - units) / 10);
        case EditorKind::OutputLimit:
        case EditorKind::MultiPointValue:
            return static_cast<int32_t>(units);
        case EditorKind::Exponent:
            return static_cast<int32_t>(units + 32767);
        case EditorKind::OnePointValue:
        case EditorKind::OnePointOffset:
            return static_cast<int32_t>(units + 500);
        case EditorKind::MultiPointIndex:
            return static_cast<int32_t>(units - 1);
    }
    return 0;
}
