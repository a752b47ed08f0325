/*
 * Converts between report payloads and the program's unit state: identity, channel settings, live
 * values and firmware update blocks. Multi-byte numbers go through the little-endian helpers, and
 * each encoder writes the offsets its decoder reads, so settings and values round-trip. Build
 * dates are kept as counts of 100 ns ticks from 0001-01-01, and the civil-date conversion uses
 * plain integer arithmetic.
 */
#include "report_codec.h"

#include <algorithm>
#include <string>

#include "debug_output.h"
#include "hid_device.h"
#include "little_endian.h"

namespace {

// 86,400 seconds times ten million ticks per second, one tick being 100 ns.
constexpr uint64_t kTicksPerDay = 864'000'000'000ULL;

// Days from 0001-01-01 in the proleptic Gregorian calendar.
int64_t daysFromCivil(int y, int m, int d) {
    // The year is counted from March so the leap day falls at its end. Year is at least 1 here, so
    // y stays non-negative and division needs no rounding fix. Example: 0001-01-01 gives y 0 and
    // doy (153*10+2)/5 = 306, and 306 - 306 is day 0.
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
    // Inverse of daysFromCivil: adding 306 undoes its shift. Example: ticks 0 gives z 306, yoe 0,
    // doy 306 and mp 10, so d 1, m 1, y 1: 0001-01-01.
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
    identity.serialNumber = readLE32(recvBytes, 10);
    identity.buildNumber = readLE16(recvBytes, 4);
    // An impossible date in the report, such as month 13, gives buildDate 0 rather than failing.
    identity.buildDate = ticksFromDate(readLE16(recvBytes, 6), recvBytes[8], recvBytes[9]).value_or(0);
    return identity;
}

void storeIdentity(HidDevice& h, const Payload& recvBytes) {
    const FirmwareIdentity identity = decodeIdentity(recvBytes);
    h.serialNumber = identity.serialNumber;
    h.buildNumber = identity.buildNumber;
    h.buildDate = identity.buildDate;
    h.identityReceived = true;
}

void decodeConfig(Channel& c, const Payload& recvBytes) {
    c.CalibMin = readLE16(recvBytes, 2);
    c.CalibMax = readLE16(recvBytes, 4);
    c.DeadZoneMin = readLE16(recvBytes, 6);
    c.DeadZoneMax = readLE16(recvBytes, 8);
    c.BrakeOutputLimit = readLE16(recvBytes, 10);
    c.CalcType = static_cast<CALCTYPE>(recvBytes[12]);
    // Only the curve fields of the received type are updated; the others keep their previous
    // values, and an unknown type changes none.
    switch (c.CalcType) {
        case Exponential:
            c.Exponent = readLE16(recvBytes, kCurveOffset);
            break;
        case OnePoint:
            c.OnePointValue = readLE16(recvBytes, kCurveOffset);
            c.OnePointOffset = readLE16(recvBytes, kCurveOffset + 2);
            break;
        case MultiPoint:
            for (size_t i = 0; i < c.MultiPointArray.size(); ++i) {
                c.MultiPointArray[i] = readLE16(recvBytes, kCurveOffset + 2 * i);
            }
            break;
        default:
            break;
    }
}

bool decodeChannelValues(Channel& c, const Payload& recvBytes) {
    // Each channel takes six bytes from offset 1: raw, dead-zoned, calculated. Example: index 2
    // gives base 13, reading bytes 13-14, 15-16 and 17-18.
    const size_t base = kValuesOffset + 6 * static_cast<size_t>(c.index());
    const int32_t raw = readLE16(recvBytes, base);
    const int32_t deadZoned = readLE16(recvBytes, base + 2);
    const int32_t calculated = readLE16(recvBytes, base + 4);
    const bool changed = raw != c.ChannelValue || deadZoned != c.ChannelValueDeadZone ||
                         calculated != c.ChannelValueCalculated;
    c.ChannelValue = raw;
    c.ChannelValueDeadZone = deadZoned;
    c.ChannelValueCalculated = calculated;
    return changed;
}

void decodeValues(HidDevice& dev, const Payload& recvBytes, bool& clutchChanged, bool& brakeChanged,
                  bool& throttleChanged) {
    // The flags are only ever raised here, so a caller can pass the same ones over several reports
    // and must clear them itself.
    clutchChanged |= decodeChannelValues(dev.clutchChannel, recvBytes);
    brakeChanged |= decodeChannelValues(dev.brakeChannel, recvBytes);
    throttleChanged |= decodeChannelValues(dev.throttleChannel, recvBytes);
}

std::vector<uint8_t> encodeConfig(const Channel& c, uint8_t code) {
    // Zero-filled, so curve bytes unused by the type, or all of them for an unknown type, go out
    // as zero; writeLE16 keeps only each field's low 16 bits.
    std::vector<uint8_t> out(kConfigPayloadSize, 0);
    out[0] = code;
    out[1] = static_cast<uint8_t>(c.index());
    writeLE16(out, 2, static_cast<uint32_t>(c.CalibMin));
    writeLE16(out, 4, static_cast<uint32_t>(c.CalibMax));
    writeLE16(out, 6, static_cast<uint32_t>(c.DeadZoneMin));
    writeLE16(out, 8, static_cast<uint32_t>(c.DeadZoneMax));
    writeLE16(out, 10, static_cast<uint32_t>(c.BrakeOutputLimit));
    out[12] = static_cast<uint8_t>(c.CalcType);
    switch (c.CalcType) {
        case Exponential:
            writeLE16(out, kCurveOffset, static_cast<uint32_t>(c.Exponent));
            break;
        case OnePoint:
            writeLE16(out, kCurveOffset, static_cast<uint32_t>(c.OnePointValue));
            writeLE16(out, kCurveOffset + 2, static_cast<uint32_t>(c.OnePointOffset));
            break;
        case MultiPoint:
            for (size_t i = 0; i < c.MultiPointArray.size(); ++i) {
                writeLE16(out, kCurveOffset + 2 * i, static_cast<uint32_t>(c.MultiPointArray[i]));
            }
            break;
        default:
            break;
    }
    return out;
}

void queueConfigReport(HidDevice& h, const Channel& c) {
    DebugOutput::write("SendConfig ToFW: ch: " + std::to_string(c.index()));
    h.queueReport(encodeConfig(c));
}

std::vector<uint8_t> encodeCommand(CommandCode code) {
    return {code};
}

std::vector<uint8_t> encodeUpdateStart(uint32_t imageLength, uint32_t imageCrc) {
    // Nine bytes: the code, then the image length at 1 and its CRC at 5, the offsets
    // decodeUpdateStart reads back.
    std::vector<uint8_t> out(9, 0);
    out[0] = CMD_UPDATESTART;
    writeLE32(out, 1, imageLength);
    writeLE32(out, 5, imageCrc);
    return out;
}

UpdateStart decodeUpdateStart(const Payload& recvBytes) {
    return {readLE32(recvBytes, 1), readLE32(recvBytes, 5)};
}

std::vector<uint8_t> encodeUpdateData(std::span<const uint8_t> image, size_t position) {
    std::vector<uint8_t> out(1 + kFirmwareBlockSize, 0);
    out[0] = CMD_UPDATEDATA;
    // A position at or past the end sends a zero-filled block, and a last partial block is padded
    // with zeros to the full size.
    if (position < image.size()) {
        const size_t n = std::min(kFirmwareBlockSize, image.size() - position);
        std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(position), n, out.begin() + 1);
    }
    return out;
}

std::vector<uint8_t> encodeIdentity(const FirmwareIdentity& identity, int year, int month, int day) {
    // The same offsets decodeIdentity reads: build 4, year 6, month 8, day 9, serial 10.
    std::vector<uint8_t> out(kPayloadSize, 0);
    out[0] = CMD_COMSTART;
    writeLE16(out, 4, static_cast<uint32_t>(identity.buildNumber));
    writeLE16(out, 6, static_cast<uint32_t>(year));
    out[8] = static_cast<uint8_t>(month);
    out[9] = static_cast<uint8_t>(day);
    writeLE32(out, 10, identity.serialNumber);
    return out;
}

std::vector<uint8_t> encodeValues(const std::array<const Channel*, 3>& channels) {
    std::vector<uint8_t> out(kPayloadSize, 0);
    out[0] = CMD_VALUES;
    // channels[i] lands in the slot decodeChannelValues reads for index i, so the array must be
    // ordered by channel index for the values to read back on the right channels.
    for (size_t i = 0; i < channels.size(); ++i) {
        const size_t base = kValuesOffset + 6 * i;
        writeLE16(out, base, static_cast<uint32_t>(channels[i]->ChannelValue));
        writeLE16(out, base + 2, static_cast<uint32_t>(channels[i]->ChannelValueDeadZone));
        writeLE16(out, base + 4, static_cast<uint32_t>(channels[i]->ChannelValueCalculated));
    }
    return out;
}
