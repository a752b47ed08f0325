#include <gtest/gtest.h>

#include "value_meaning.h"

namespace {

struct MeaningCase {
    const char* element;
    int32_t value;
    const char* meaning;  // as the clamp message says it
};

// A file's numbers as the window shows them: the brake force inverted, the rest in its editors' units.
TEST(ValueMeaning, SaysWhatAFileValueIsInTheWindow) {
    const MeaningCase cases[] = {
        {"MaxBrakeForce", 10000, "a Maximum Brake Force of 0 %"},
        {"MaxBrakeForce", 2500, "a Maximum Brake Force of 75 %"},
        {"MaxBreakForce", 0, "a Maximum Brake Force of 100 %"},
        {"DeadZoneMin", 10000, "a Startpoint Deadzone of 100 %"},
        {"DeadZoneMax", 125, "an Endpoint Deadzone of 1.25 %"},
        {"BrakeOutputLimit", 1000, "a Brake Output Limit of 100 %"},
        {"BreakOutputLimit", 0, "a Brake Output Limit of 0 %"},
        {"ExpValue", -32000, "an exponent of -32"},
        {"OnePointOffset", -490, "a One Point input of -49"},
        {"OnePointValue", 490, "a One Point output of 49"},
        {"Value", 1000, "a Multi Point value of 100 %"},
        {"CalcType", 0, "the Linear curve"},
        {"CalcType", 3, "the Multi Point curve"},
        {"CalcType", 4, ""},
        {"Brightness", 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        EXPECT_EQ(windowMeaning(c.element, c.value), c.meaning);
    }
}

}  // namespace
