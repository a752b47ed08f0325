#include "editor_units.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// What a box does with a value it is given: keep it to the decimals it holds, within its range.
double heldByBox(EditorKind kind, double value) {
    const EditorFormat f = editorFormat(kind);
    const double scale = std::pow(10.0, heldDecimals(f));
    return std::clamp(std::round(value * scale) / scale, f.minimum, f.maximum);
}

struct FieldRange {
    EditorKind kind;
    const char* name;
    int32_t first, last;
};

TEST(EditorUnits, EveryFieldShownInItsBoxComesBackUnchanged) {
    const FieldRange ranges[] = {
        {EditorKind::StartDeadZone, "start dead zone", 0, 10000},
        {EditorKind::EndDeadZone, "end dead zone", 0, 10000},
        {EditorKind::MaxBrakeForce, "maximum brake force", 0, 10000},
        {EditorKind::OutputLimit, "output limit", 0, 1000},
        {EditorKind::Exponent, "exponent", 767, 64767},
        {EditorKind::OnePointValue, "one-point output", 10, 990},
        {EditorKind::OnePointOffset, "one-point input", 10, 990},
        {EditorKind::MultiPointValue, "multi-point value", 0, 1000},
        {EditorKind::MultiPointIndex, "multi-point index", 0, 8},
    };
    for (const auto& r : ranges) {
        SCOPED_TRACE(r.name);
        int failures = 0;
        for (int32_t field = r.first; field <= r.last && failures < 5; ++field) {
            const int32_t back =
                fieldFromBoxValue(r.kind, heldByBox(r.kind, boxValueFromField(r.kind, field)));
            if (back != field) {
                ADD_FAILURE() << field << " came back as " << back;
                ++failures;
            }
        }
    }
}

TEST(EditorUnits, TypedValuesConvertAsDecimalDigits) {
    struct Case {
        EditorKind kind;
        const char* typed;
        int32_t field;
    };
    const Case cases[] = {
        {EditorKind::StartDeadZone, "0.53", 53},
        {EditorKind::StartDeadZone, "12.345", 1234},
        {EditorKind::StartDeadZone, "100", 10000},
        {EditorKind::EndDeadZone, "80", 8000},
        {EditorKind::EndDeadZone, "0.07", 7},
        {EditorKind::MaxBrakeForce, "80", 2000},
        {EditorKind::MaxBrakeForce, "100", 0},
        {EditorKind::MaxBrakeForce, "12.345", 8765},
        {EditorKind::MaxBrakeForce, "0", 10000},
        {EditorKind::OutputLimit, "0.7", 7},
        {EditorKind::OutputLimit, "100", 1000},
        {EditorKind::Exponent, "10.0", 32767 + 10000},
        {EditorKind::Exponent, "-10.0", 32767 - 10000},
        {EditorKind::Exponent, "-32.0", 767},
        {EditorKind::Exponent, "32.0", 32767 + 32000},
        {EditorKind::Exponent, "0.3", 33067},
        {EditorKind::OnePointValue, "0.7", 507},
        {EditorKind::OnePointValue, "-49", 10},
        {EditorKind::OnePointOffset, "-12.3", 377},
        {EditorKind::OnePointOffset, "49", 990},
        {EditorKind::MultiPointValue, "55.5", 555},
        {EditorKind::MultiPointValue, "0.7", 7},
        {EditorKind::MultiPointIndex, "5", 4},
        // Held finer than the box shows: steps of hundredths in boxes of tenths.
        {EditorKind::OnePointValue, "-0.25", 498},
        {EditorKind::OnePointValue, "0.15", 501},
        {EditorKind::OnePointOffset, "-0.25", 497},
        {EditorKind::OnePointOffset, "-0.15", 498},
        {EditorKind::OnePointOffset, "-0.04", 500},
        {EditorKind::OnePointOffset, "0.05", 501},
        {EditorKind::OutputLimit, "99.85", 998},
        {EditorKind::OutputLimit, "99.99", 999},
        {EditorKind::MaxBrakeForce, "99.99", 1},
        {EditorKind::StartDeadZone, "0.0099", 0},
        {EditorKind::Exponent, "-0.0105", 32756},
        {EditorKind::Exponent, "0.0105", 32777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(fieldFromBoxValue(c.kind, heldByBox(c.kind, std::strtod(c.typed, nullptr))), c.field);
    }
}

TEST(EditorUnits, DefaultChannelShowsTheStartValues) {
    EXPECT_EQ(boxValueFromField(EditorKind::StartDeadZone, 0), 0.0);
    EXPECT_EQ(boxValueFromField(EditorKind::MaxBrakeForce, 0), 100.0);
    EXPECT_EQ(boxValueFromField(EditorKind::OutputLimit, 1000), 100.0);
    EXPECT_EQ(boxValueFromField(EditorKind::Exponent, 32767), 0.0);
    EXPECT_EQ(boxValueFromField(EditorKind::OnePointValue, 500), 0.0);
    EXPECT_EQ(boxValueFromField(EditorKind::MultiPointValue, 100), 10.0);
}

}  // namespace
