#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "channel.h"

class HidDevice;

inline constexpr size_t kPayloadSize = 64;
using Payload = std::array<uint8_t, kPayloadSize>;

enum CommandCode : uint8_t {
    CMD_COMSTART = 1,
    CMD_SETCONFIG = 3,
    CMD_LOADCONFIG = 4,
    CMD_SAVECONFIG = 5,
    CMD_STOP = 15,
    CMD_VALUES = 16,
    CMD_UPDATESTART = 32,
    CMD_UPDATEDATA = 33,
    CMD_UPDATECANCEL = 34,
};

inline constexpr size_t kConfigPayloadSize = 31;
inline constexpr size_t kFirmwareBlockSize = 32;

struct FirmwareIdentity {
    uint32_t serialNumber = 0;
    uint16_t buildNumber = 0;
    uint64_t buildDate = 0;  // 100-ns ticks since 0001-01-01, 0 when the unit reported no valid date
};

struct CivilDate {
    int year = 0, month = 0, day = 0;
};

// Midnight of a proleptic Gregorian date in 100-ns ticks since 0001-01-01; nullopt for no such date.
std::optional<uint64_t> ticksFromDate(int year, int month, int day);
CivilDate dateFromTicks(uint64_t ticks);

FirmwareIdentity decodeIdentity(const Payload& recvBytes);
void storeIdentity(HidDevice& h, const Payload& recvBytes);
void decodeConfig(Channel& c, const Payload& recvBytes);
void decodeValues(HidDevice& dev, const Payload& recvBytes, bool& clutchChanged, bool& brakeChanged,
                  bool& throttleChanged);
// Decodes one pedal's three readings at its slot of a values report; true when any changed.
bool decodeChannelValues(Channel& c, const Payload& recvBytes);

std::vector<uint8_t> encodeConfig(const Channel& c, uint8_t code = CMD_SETCONFIG);
void queueConfigReport(HidDevice& h, const Channel& c);

std::vector<uint8_t> encodeCommand(CommandCode code);
std::vector<uint8_t> encodeUpdateStart(uint32_t imageLength, uint32_t imageCrc);
struct UpdateStart {
    uint32_t imageLength = 0;
    uint32_t imageCrc = 0;
};
UpdateStart decodeUpdateStart(const Payload& recvBytes);  // the unit's side
// The block of up to 32 image bytes from `position`; empty image ranges give a zero-filled block.
std::vector<uint8_t> encodeUpdateData(std::span<const uint8_t> image, size_t position);

// The unit's side of the wire, used by the simulated unit.
std::vector<uint8_t> encodeIdentity(const FirmwareIdentity& identity, int year, int month, int day);
std::vector<uint8_t> encodeValues(const std::array<const Channel*, 3>& channels);
