#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A typed adjustment step in hundredths of the parameter's unit, cut toward zero. The text is an
// en-US number: white space around it, a leading sign, a "." point and an exponent are allowed,
// thousands separators are not. The digits are shifted as written, so "0.29" is 29 hundredths and
// not the 28 that binary floating point would give. A step beyond the 32-bit range comes back at
// that range's end instead of wrapping, so the table's clamp still sees a huge step as huge.
// Nothing when the text is no such number ("2,5", "NaN", "Infinity").
std::optional<int32_t> parseStepHundredths(std::string_view text);

// The step as the dialog shows it: "1" for 100, "2.5" for 250, "0.05" for 5.
std::string formatStep(int32_t hundredths);
