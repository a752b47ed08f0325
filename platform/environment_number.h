#pragma once

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

// A whole number from the process environment, clamped into min … max; the fallback when the
// variable is missing or is no number.
inline int environmentNumber(const char* name, int fallback, int min, int max) {
    const char* text = std::getenv(name);
    int value = 0;
    if (!text || std::from_chars(text, text + std::strlen(text), value).ec != std::errc()) {
        return fallback;
    }
    return std::clamp(value, min, max);
}
