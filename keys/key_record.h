#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "adjustable_parameters.h"

// The stored form of one parameter: both bindings, the step and the two flags, 23 bytes,
// little-endian. The type comes from the value's name; the largest step is not stored.
inline constexpr size_t kKeyRecordSize = 23;
using KeyRecord = std::array<uint8_t, kKeyRecordSize>;

KeyRecord encodeKeyRecord(const AdjustableParameter& parameter);
// The parameter of `type` the bytes describe; nothing when they are not exactly one record.
std::optional<AdjustableParameter> decodeKeyRecord(KeyEventType type, std::span<const uint8_t> bytes);
