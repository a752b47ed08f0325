/*
 * Converts one AdjustableParameter to and from its 23-byte stored record. Each binding takes nine
 * bytes: its pvid and keycode as little-endian 32-bit words, then a flag byte. The step follows as
 * four bytes, then one byte of parameter flags.
 */
#include "key_record.h"

#include "little_endian.h"

namespace {

enum BindingFlag : uint8_t { kController = 1, kAlt = 2, kCtrl = 4, kShift = 8 };
enum ParameterFlag : uint8_t { kShow = 1, kSound = 2 };

constexpr size_t kDecrease = 0;
constexpr size_t kIncrease = 9;
constexpr size_t kStep = 18;
constexpr size_t kFlags = 22;

void writeBinding(KeyRecord& r, size_t at, const KeyType& k) {
    writeLE32(r, at, k.pvid);
    writeLE32(r, at + 4, k.keycode);
    r[at + 8] = static_cast<uint8_t>((k.controller ? kController : 0) | (k.alt ? kAlt : 0) |
                                     (k.ctrl ? kCtrl : 0) | (k.shift ? kShift : 0));
}

KeyType readBinding(std::span<const uint8_t> r, size_t at) {
    const uint8_t flags = r[at + 8];
    KeyType k;
    k.pvid = readLE32(r, at);
    k.keycode = readLE32(r, at + 4);
    // Flag bits beyond the four known ones are ignored on reading.
    k.controller = flags & kController;
    k.alt = flags & kAlt;
    k.ctrl = flags & kCtrl;
    k.shift = flags & kShift;
    return k;
}

}  // namespace

KeyRecord encodeKeyRecord(const AdjustableParameter& p) {
    KeyRecord r{};
    writeBinding(r, kDecrease, p.decrease);
    writeBinding(r, kIncrease, p.increase);
    // A negative step is stored as its two's-complement bit pattern and comes back unchanged
    // through the int32_t cast on decoding.
    writeLE32(r, kStep, static_cast<uint32_t>(p.step));
    r[kFlags] = static_cast<uint8_t>((p.showOnOverlay ? kShow : 0) | (p.playSound ? kSound : 0));
    return r;
}

std::optional<AdjustableParameter> decodeKeyRecord(KeyEventType type, std::span<const uint8_t> bytes) {
    if (bytes.size() != kKeyRecordSize) {
        return std::nullopt;
    }
    // Only the first four members come from the record. showOnOverlay and playSound start false
    // until set below, and maxStep keeps its default of 10000.
    AdjustableParameter p{type, readBinding(bytes, kDecrease), readBinding(bytes, kIncrease),
                          static_cast<int32_t>(readLE32(bytes, kStep))};
    p.showOnOverlay = bytes[kFlags] & kShow;
    p.playSound = bytes[kFlags] & kSound;
    return p;
}
