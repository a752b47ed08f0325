/*
 * Computes the reflected CRC-32 with a most-significant-bit-first shift register. Each input byte
 * is bit-reversed on the way in, and the result is bit-reversed and inverted at the end. crc32 can
 * be fed in pieces, each call taking the previous call's return value, before crc32end is applied
 * once.
 */
#include "crc32.h"

namespace {
uint8_t reverse8(uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) {
        r = static_cast<uint8_t>((r << 1) | ((b >> i) & 1));
    }
    return r;
}

uint32_t reverse32(uint32_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i) {
        r = (r << 1) | ((v >> i) & 1);
    }
    return r;
}
}  // namespace

uint32_t crc32(const uint8_t* message, size_t nBytes, uint32_t crcvalue) {
    for (size_t i = 0; i < nBytes; ++i) {
        // The reversed byte enters the top of the register, so the MSB-first loop consumes the
        // original byte's low bit first.
        crcvalue ^= static_cast<uint32_t>(reverse8(message[i])) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crcvalue = (crcvalue & 0x80000000u) ? (crcvalue << 1) ^ 0x04C11DB7u : crcvalue << 1;
        }
    }
    return crcvalue;
}

uint32_t crc32end(uint32_t crcvalue) {
    return ~reverse32(crcvalue);
}

uint32_t crc32Of(std::span<const uint8_t> bytes) {
    return crc32end(crc32(bytes.data(), bytes.size(), kCrc32Initial));
}
