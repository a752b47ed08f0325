#include "report_codec.h"

#include <algorithm>
#include <string>

#include "debug_output.h"
#include "hid_device.h"

namespace {

uint16_t read16(const Payload& p, size_t offset) {
    return static_cast<uint16_t>(p[offset] | (p[offset + 1] << 8));
}

uint32_t read32(const Payload& p, size_t offset) {
    return static_cast<uint32_t>(p[offset]) | (static_cast<uint32_t>(p[offset + 1]) << 8) |
           (static_cast<uint32_t>(p[offset + 2]) << 16) | (static_cast<uint32_t>(p[offset + 3]) << 24);
}

void write16(std::vector<uint8_t>& out, size_t offset, int32_t value) {
    out[offset] = static_cast<uint8_t>(value & 0xFF);
    out[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void write32(std::vector<uint8_t>& out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

constexpr uint64_t kTicksPerDay = 864'000'000'000ULL;

// Days from 0001-01-01 in the proleptic Gregorian calendar.
int64_t daysFromCivil(int y, int m, int d) {
    y -= m <= 2;
    const int64_t era = y / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 306;  // day 0 = 0001-01-01
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

constexpr size_t kCurveOffset = 13;
constexpr size_t kValuesOffset = 1;

}  // namespace

std::optional<uint64_t> ticksFromDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(daysFromCivil(year, month, day)) * kTicksPerDay;
}

CivilDate dateFromTicks(uint64_t ticks) {
    const int64_t z = static_cast<int64_t>(ticks / kTicksPerDay) + 306;
    const int64_t era = z / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe + era * 400 + (m <= 2));
    return {y, m, d};
}

FirmwareIdentity decodeIdentity(const Payload& recvBytes) {
    FirmwareIdentity identity;
    identity.SerialNum = read32(recvBytes, 10);
    identity.BuildNum = read16(recvBytes, 4);
    identity.BuildDate = ticksFromDate(read16(recvBytes, 6), recvBytes[8], recvBytes[9]).value_or(0);
    return identity;
}

void ComFW_ProecessComStart(HidDevice& h, const Payload& recvBytes) {
    const FirmwareIdentity identity = decodeIdentity(recvBytes);
    h.SerialNum = identity.SerialNum;
    h.BuildNum = identity.BuildNum;
    h.BuildDate = identity.BuildDate;
}

void ComFW_ProecessConfig(Channel& c, const Payload& recvBytes) {
    c.CalibMin = read16(recvBytes, 2);
    c.CalibMax = read16(recvBytes, 4);
    c.DeadZoneMin = read16(recvBytes, 6);
    c.DeadZoneMax = read16(recvBytes, 8);
    c.BreakOutputLimit = read16(recvBytes, 10);
    c.CalcType = static_cast<CALCTYPE>(recvBytes[12]);
    switch (c.CalcType) {
        case Exponential:
            c.Exponent = read16(recvBytes, kCurveOffset);
            break;
        case OnePoint:
            c.OnePointValue = read16(recvBytes, kCurveOffset);
            c.OnePointOffset = read16(recvBytes, kCurveOffset + 2);
            break;
        case MultiPoint:
            for (size_t i = 0; i < c.MultiPointArray.size(); ++i) {
                c.MultiPointArray[i] = read16(recvBytes, kCurveOffset + 2 * i);
            }
            break;
        default:
            break;
    }
}

bool decodeChannelValues(Channel& c, const Payload& recvBytes) {
    const size_t base = kValuesOffset + 6 * static_cast<size_t>(c.ChannelIndex());
    const int32_t raw = read16(recvBytes, base);
    const int32_t deadZoned = read16(recvBytes, base + 2);
    const int32_t calculated = read16(recvBytes, base + 4);
    const bool changed = raw != c.ChannelValue || deadZoned != c.ChannelValueDeadZone ||
                         calculated != c.ChannelValueCalculated;
    c.ChannelValue = raw;
    c.ChannelValueDeadZone = deadZoned;
    c.ChannelValueCalculated = calculated;
    return changed;
}

void ComFW_ProcessValues(HidDevice& dev, const Payload& recvBytes, bool& NeedUpdateClutch,
                         bool& NeedUpdateBreak, bool& NeedUpdateThrottle) {
    NeedUpdateClutch |= decodeChannelValues(dev.ClutchChannel, recvBytes);
    NeedUpdateBreak |= decodeChannelValues(dev.BreakChannel, recvBytes);
    NeedUpdateThrottle |= decodeChannelValues(dev.ThrottleChannel, recvBytes);
}

std::vector<uint8_t> encodeConfig(const Channel& c, uint8_t code) {
    std::vector<uint8_t> out(kConfigPayloadSize, 0);
    out[0] = code;
    out[1] = static_cast<uint8_t>(c.ChannelIndex());
    write16(out, 2, c.CalibMin);
    write16(out, 4, c.CalibMax);
    write16(out, 6, c.DeadZoneMin);
    write16(out, 8, c.DeadZoneMax);
    write16(out, 10, c.BreakOutputLimit);
    out[12] = static_cast<uint8_t>(c.CalcType);
    switch (c.CalcType) {
        case Exponential:
            write16(out, kCurveOffset, c.Exponent);
            break;
        case OnePoint:
            write16(out, kCurveOffset, c.OnePointValue);
            write16(out, kCurveOffset + 2, c.OnePointOffset);
            break;
        case MultiPoint:
            for (size_t i = 0; i < c.MultiPointArray.size(); ++i) {
                write16(out, kCurveOffset + 2 * i, c.MultiPointArray[i]);
            }
            break;
        default:
            break;
    }
    return out;
}

void ComFW_SendConfig(HidDevice& h, const Channel& c) {
    DebugOutput::write("SendConfig ToFW: ch: " + std::to_string(c.ChannelIndex()));
    h.SendData(encodeConfig(c));
}

std::vector<uint8_t> encodeCommand(CommandCode code) {
    return {code};
}

std::vector<uint8_t> encodeUpdateStart(uint32_t imageLength, uint32_t imageCrc) {
    std::vector<uint8_t> out(9, 0);
    out[0] = CMD_UPDATESTART;
    write32(out, 1, imageLength);
    write32(out, 5, imageCrc);
    return out;
}

std::vector<uint8_t> encodeUpdateData(std::span<const uint8_t> image, size_t position) {
    std::vector<uint8_t> out(1 + kFirmwareBlockSize, 0);
    out[0] = CMD_UPDATEDATA;
    if (position < image.size()) {
        const size_t n = std::min(kFirmwareBlockSize, image.size() - position);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(position), n, out.begin() + 1);
    }
    return out;
}

std::vector<uint8_t> encodeIdentity(const FirmwareIdentity& identity, int year, int month, int day) {
    std::vector<uint8_t> out(kPayloadSize, 0);
    out[0] = CMD_COMSTART;
    write16(out, 4, identity.BuildNum);
    write16(out, 6, year);
    out[8] = static_cast<uint8_t>(month);
    out[9] = static_cast<uint8_t>(day);
    write32(out, 10, identity.SerialNum);
    return out;
}

std::vector<uint8_t> encodeValues(const std::array<const Channel*, 3>& channels) {
    std::vector<uint8_t> out(kPayloadSize, 0);
    out[0] = CMD_VALUES;
    for (size_t i = 0; i < channels.size(); ++i) {
        const size_t base = kValuesOffset + 6 * i;
        write16(out, base, channels[i]->ChannelValue);
        write16(out, base + 2, channels[i]->ChannelValueDeadZone);
        write16(out, base + 4, channels[i]->ChannelValueCalculated);
    }
    return out;
}
