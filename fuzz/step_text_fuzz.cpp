// A step as the user types it into the hotkey dialog. Checked against a small model of en-US
// numbers shifted to hundredths, and every step shown reads back as itself.
#include <regex>
#include <string_view>

#include "fuzz_input.h"
#include "step_text.h"

namespace {

// The digits of the number and the power of ten they are multiplied by, read with a regular
// expression; the hundredths are those digits shifted by two more places and cut toward zero.
std::optional<int32_t> modelHundredths(const std::string& text) {
    static const std::regex number(R"(\s*([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?\s*)");
    std::smatch m;
    if (!std::regex_match(text, m, number) || (m[2].length() == 0 && m[3].length() == 0)) {
        return std::nullopt;
    }
    const std::string exponentText = m[4].str();
    long exponent = 0;
    for (const char c : exponentText) {
        if (c >= '0' && c <= '9') {
            exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000L);
        }
    }
    if (!exponentText.empty() && exponentText[0] == '-') {
        exponent = -exponent;
    }
    std::string digits = m[2].str() + m[3].str();
    digits.erase(0, digits.find_first_not_of('0') == std::string::npos ? digits.size()
                                                                       : digits.find_first_not_of('0'));
    const long places = exponent + 2 - static_cast<long>(m[3].length());
    int64_t magnitude = 0;
    const int64_t beyond = int64_t{1} << 31;
    if (!digits.empty()) {
        const long kept = static_cast<long>(digits.size()) + places;  // digits left of the point
        if (kept > 10) {
            magnitude = beyond;
        } else if (kept > 0) {
            for (long i = 0; i < kept; ++i) {
                magnitude = magnitude * 10 +
                            (i < static_cast<long>(digits.size()) ? digits[static_cast<size_t>(i)] - '0' : 0);
            }
            magnitude = std::min(magnitude, beyond);
        }
    }
    if (m[1] == "-") {
        return static_cast<int32_t>(-magnitude);
    }
    return static_cast<int32_t>(std::min(magnitude, beyond - 1));
}

std::string modelShown(int32_t hundredths) {
    const int64_t magnitude = hundredths < 0 ? -int64_t{hundredths} : hundredths;
    std::string text = std::to_string(magnitude / 100);
    const int cents = static_cast<int>(magnitude % 100);
    if (cents != 0) {
        text += "." + std::to_string(cents / 10) + (cents % 10 != 0 ? std::to_string(cents % 10) : "");
    }
    return (hundredths < 0 ? "-" : "") + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The model's regular expression recurses per character: long texts are only parsed.
    constexpr size_t kModelledLength = 200;
    const auto parsed = parseStepHundredths(text);
    expect(size > kModelledLength || parsed == modelHundredths(text),
           "a typed step reads as the model reads it");

    InputReader input(data, size);
    const auto step = static_cast<int32_t>(input.u32());
    const std::string shown = formatStep(step);
    expect(shown == modelShown(step), "a step is shown with the decimals it has");
    expect(parseStepHundredths(shown) == step, "a step shown reads back as itself");
    return 0;
}
