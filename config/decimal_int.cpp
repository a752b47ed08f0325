/*
 * Parses a signed 32-bit decimal integer. Blanks around it and one leading sign are allowed, and
 * everything else must be digits. Empty, sign-only or malformed text gives the default DecimalInt.
 * A value outside the int32 range gives OutOfRange with 0.
 */
#include "decimal_int.h"

#include <algorithm>
#include <limits>

namespace {

bool isBlank(QChar c) {
    // Blanks are the space and the control characters from tab through carriage return.
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

DecimalInt parseDecimalInt32(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlank(text[end - 1])) {
        --end;
    }
    const bool negative = begin < end && text[begin] == u'-';
    if (begin < end && (text[begin] == u'-' || text[begin] == u'+')) {
        ++begin;
    }
    // Text that held only blanks, or only a sign, ends up here empty.
    if (begin == end) {
        return {};
    }
    // Magnitudes are counted only up to just past the 32-bit range, so any number of digits
    // can be checked without overflowing.
    constexpr int64_t kBeyondRange = int64_t{std::numeric_limits<int32_t>::max()} + 2;
    int64_t magnitude = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return {};
        }
        magnitude = std::min(magnitude * 10 + (c - u'0'), kBeyondRange);
    }
    // "-2147483648" has magnitude 2147483648 and fits once negated, while "2147483648" exceeds the
    // maximum and is out of range.
    const int64_t value = negative ? -magnitude : magnitude;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return {DecimalInt::Status::OutOfRange, 0};
    }
    return {DecimalInt::Status::Ok, static_cast<int32_t>(value)};
}
