/*
 * Checks parseStepHundredths, which reads a step written as an en-US decimal into a 32-bit count
 * of hundredths, and formatStep, which writes such a count back as the shortest decimal.
 */
#include "step_text.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct ParseCase {
    const char* text;
    std::optional<int32_t> hundredths;
};

// Digits past the second decimal are cut toward zero, so 0.999 gives 99 and -0.999 gives -99, and
// results beyond the int32 range saturate at its limits. Surrounding whitespace is allowed, but
// inner spaces, hex, NaN and infinities are not.
TEST(StepText, ParsesEnUsNumbersIntoHundredthsCutTowardZero) {
    const ParseCase cases[] = {
        {"2.5", 250},
        {"2,5", std::nullopt},  // no thousands or comma decimals
        {"1,000", std::nullopt},
        {"-1", -100},
        {"1e3", 100000},
        {"1E-2", 1},
        {"2.5e+1", 2500},
        {"0.29", 29},  // not 28, as binary floating point would give
        {"0.57", 57},
        {"1.15", 115},
        {"0.999", 99},
        {"-0.999", -99},
        {".5", 50},
        {"5.", 500},
        {"  +7 \t", 700},
        {"0", 0},
        {"000.0100", 1},
        {"1e10", 2147483647},  // saturates instead of wrapping past 32 bits
        {"21474837", 2147483647},
        {"-1e10", -2147483647 - 1},
        {"1e999999999999", 2147483647},
        {"1e-999999999999", 0},
        {"99999999999999999999999", 2147483647},
        {"NaN", std::nullopt},
        {"Infinity", std::nullopt},
        {"-Infinity", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"e3", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1 2", std::nullopt},
        {"0x10", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseStepHundredths(c.text), c.hundredths);
    }
}

// Trailing fraction zeros are dropped, 250 giving 2.5 and 10000 giving 100, and both int32
// extremes format without overflow.
TEST(StepText, FormatsTheShortestDecimal) {
    const std::pair<int32_t, const char*> cases[] = {
        {100, "1"},
        {250, "2.5"},
        {5, "0.05"},
        {29, "0.29"},
        {10000, "100"},
        {20000, "200"},
        {0, "0"},
        {-5, "-0.05"},
        {110, "1.1"},
        {2147483647, "21474836.47"},
        {-2147483647 - 1, "-21474836.48"},
    };
    for (const auto& [hundredths, text] : cases) {
        SCOPED_TRACE(hundredths);
        EXPECT_EQ(formatStep(hundredths), text);
    }
}

}  // namespace
