#pragma once

#include <initializer_list>
#include <utility>

#include "report_codec.h"

// A 64-byte payload with the given bytes at the given offsets and zeros elsewhere.
inline Payload payloadWith(std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
    Payload p{};
    for (const auto& [offset, value] : bytes) {
        p.at(offset) = value;
    }
    return p;
}

inline Payload payloadFrom(const std::vector<uint8_t>& bytes) {
    Payload p{};
    for (size_t i = 0; i < bytes.size() && i < p.size(); ++i) {
        p[i] = bytes[i];
    }
    return p;
}
