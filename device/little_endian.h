#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Numbers in reports and firmware files are unsigned and little-endian. Callers check lengths.
inline uint16_t readLE16(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline uint32_t readLE32(std::span<const uint8_t> bytes, size_t offset) {
    return static_cast<uint32_t>(readLE16(bytes, offset)) |
           (static_cast<uint32_t>(readLE16(bytes, offset + 2)) << 16);
}

// Writes the low 16 bits of `value`.
inline void writeLE16(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    bytes[offset] = static_cast<uint8_t>(value & 0xFF);
    bytes[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

inline void writeLE32(std::span<uint8_t> bytes, size_t offset, uint32_t value) {
    writeLE16(bytes, offset, value & 0xFFFF);
    writeLE16(bytes, offset + 2, value >> 16);
}
