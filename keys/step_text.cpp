/*
 * Parses a typed step into 32-bit hundredths exactly, working on the decimal digits as text rather
 * than through floating point, and formats hundredths back as the shortest decimal. Parsing takes
 * sign, whole digits, fraction and exponent in turn, joins the digits, shifts them by the exponent
 * plus two, and saturates at the int32 ends.
 */
#include "step_text.h"

#include <algorithm>
#include <limits>

namespace {

bool isWhite(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isWhite(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isWhite(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view takeDigits(std::string_view& text) {
    size_t n = 0;
    while (n < text.size() && isDigit(text[n])) {
        ++n;
    }
    const std::string_view digits = text.substr(0, n);
    text.remove_prefix(n);
    return digits;
}

bool takeSign(std::string_view& text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    return negative;
}

// Far beyond any shift that could still leave a step inside 32 bits, and far from overflowing.
constexpr long kExponentCap = 1'000'000;

}  // namespace

std::optional<int32_t> parseStepHundredths(std::string_view text) {
    text = trimmed(text);
    const bool negative = takeSign(text);
    const std::string_view whole = takeDigits(text);
    std::string_view fraction;
    if (!text.empty() && text.front() == '.') {
        text.remove_prefix(1);
        fraction = takeDigits(text);
    }
    // Rejects a lone "." or sign; "5." and ".5" pass since one side has digits.
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    long exponent = 0;
    if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
        text.remove_prefix(1);
        const bool negativeExponent = takeSign(text);
        const std::string_view digits = takeDigits(text);
        if (digits.empty()) {
            return std::nullopt;
        }
        for (char c : digits) {
            // Saturating at the cap keeps an exponent with many digits from overflowing a long.
            exponent = std::min(exponent * 10 + (c - '0'), kExponentCap);
        }
        if (negativeExponent) {
            exponent = -exponent;
        }
    }
    if (!text.empty()) {
        return std::nullopt;
    }

    // All digits as one integer, with the point moved to give hundredths.
    std::string digits = std::string(whole) + std::string(fraction);
    // Without leading zeros, an empty string means zero, which is never padded.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    // E.g. "0.299": digits "299", shift 0+2-3 = -1, the last digit is dropped, giving 29. "2.5e1":
    // shift 1+2-1 = 2, giving 2500.
    const long shift = exponent + 2 - static_cast<long>(fraction.size());
    if (shift < 0) {
        digits.resize(digits.size() - std::min(digits.size(), static_cast<size_t>(-shift)));
    } else if (!digits.empty()) {
        // A nonzero leading digit followed by 11 zeros already exceeds the int32 range, so more
        // padding could not change the saturated result.
        digits.append(static_cast<size_t>(std::min(shift, 11L)), '0');
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t magnitude = 0;
    for (char c : digits) {
        // Capping at kMax+1 lets a negative step reach INT32_MIN exactly while positive ones clamp
        // to kMax.
        magnitude = std::min(magnitude * 10 + (c - '0'), kMax + 1);
    }
    return static_cast<int32_t>(negative ? -magnitude : std::min(magnitude, kMax));
}

std::string formatStep(int32_t hundredths) {
    // Widened before negating, since negating INT32_MIN in 32 bits overflows.
    const int64_t magnitude = hundredths < 0 ? -int64_t{hundredths} : hundredths;
    std::string text = (hundredths < 0 ? "-" : "") + std::to_string(magnitude / 100);
    const int64_t cents = magnitude % 100;
    if (cents != 0) {
        text += '.';
        text += static_cast<char>('0' + cents / 10);
        // A trailing zero is dropped: 250 gives "2.5", 5 gives "0.05".
        if (cents % 10 != 0) {
            text += static_cast<char>('0' + cents % 10);
        }
    }
    return text;
}
