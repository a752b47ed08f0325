#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint32_t kCrc32Initial = 0xFFFFFFFF;

// CRC-32 (polynomial 0x04C11DB7, reflected in and out, final inversion), computed bit by bit
// in the unit's own way: crc32 feeds bytes through the register, crc32end finishes it.
uint32_t crc32(const uint8_t* message, size_t nBytes, uint32_t crcvalue);
uint32_t crc32end(uint32_t crcvalue);
uint32_t crc32Of(std::span<const uint8_t> bytes);
