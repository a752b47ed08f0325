/*
 * Checks the report codec against hand-built payloads. Identity, configuration and values reports
 * are decoded field by field, configuration and command reports are encoded byte for byte, and
 * encode-then-decode round trips must give back what was sent. Payloads come from payloadWith as
 * (offset, byte) pairs, with every multi-byte field low byte first. payloadFrom turns an encoded
 * byte vector into a payload for decoding, and most tests loop over a case table with SCOPED_TRACE
 * naming the failing case.
 */
#include <gtest/gtest.h>

#include <vector>

#include "payload.h"
#include "report_codec.h"

namespace {

// One identity case and what it must decode to. The date is a count of 100-nanosecond ticks from 1
// January of year 1, so 1970/1/1 is 719162 days times 864000000000 ticks a day, which is
// 621355968000000000.
struct IdentityCase {
    const char* name;
    Payload payload;
    uint16_t build;
    uint32_t serial;
    uint64_t date;
};

// Code 1 goes at byte 0 and the build in bytes 4 and 5. The year sits in bytes 6 and 7, low byte
// first, month and day in bytes 8 and 9, and the serial in bytes 10 to 13.
Payload identity(uint8_t buildLo, uint8_t buildHi, uint16_t year, uint8_t month, uint8_t day,
                 std::array<uint8_t, 4> serial) {
    return payloadWith({{0, 1},
                        {4, buildLo},
                        {5, buildHi},
                        {6, static_cast<uint8_t>(year & 0xFF)},
                        {7, static_cast<uint8_t>(year >> 8)},
                        {8, month},
                        {9, day},
                        {10, serial[0]},
                        {11, serial[1]},
                        {12, serial[2]},
                        {13, serial[3]}});
}

TEST(IdentityReport, DecodesBuildSerialAndDate) {
    // Serial bytes A2 01 read little-endian give 0x01A2 = 418, and build bytes 01 02 give 513. An
    // impossible date decodes to 0 while build and serial still decode; examples are 29 February
    // 2019, month 0 or 13, day 0, 31 April, and years 0 and 10000.
    const IdentityCase cases[] = {
        {"build 23, 2019/3/7", identity(0x17, 0, 2019, 3, 7, {0xA2, 0x01, 0, 0}), 23, 418,
         636875136000000000ULL},
        {"serial bytes 1 2 0 0", identity(0x17, 0, 2019, 3, 7, {1, 2, 0, 0}), 23, 513, 636875136000000000ULL},
        {"serial top byte", identity(0x17, 0, 2019, 3, 7, {0, 0, 0, 1}), 23, 1u << 24, 636875136000000000ULL},
        {"build from both bytes", identity(0x01, 0x02, 1970, 1, 1, {0, 0, 0, 0}), 513, 0,
         621355968000000000ULL},
        {"largest values", identity(0xFF, 0xFF, 9999, 12, 31, {0xFF, 0xFF, 0xFF, 0xFF}), 65535, 0xFFFFFFFF,
         3155378112000000000ULL},
        {"first day of the calendar", identity(0, 0, 1, 1, 1, {0, 0, 0, 0}), 0, 0, 0},
        {"leap day", identity(23, 0, 2020, 2, 29, {0, 0, 0, 0}), 23, 0, 637185312000000000ULL},
        {"no leap day in 2019", identity(23, 0, 2019, 2, 29, {5, 0, 0, 0}), 23, 5, 0},
        {"month 0", identity(23, 0, 2019, 0, 7, {0, 0, 0, 0}), 23, 0, 0},
        {"month 13", identity(23, 0, 2019, 13, 7, {0, 0, 0, 0}), 23, 0, 0},
        {"day 31 in a 30-day month", identity(23, 0, 2019, 4, 31, {0, 0, 0, 0}), 23, 0, 0},
        {"day 0", identity(23, 0, 2019, 4, 0, {0, 0, 0, 0}), 23, 0, 0},
        {"year 0", identity(23, 0, 0, 1, 1, {0, 0, 0, 0}), 23, 0, 0},
        {"year 10000", identity(23, 0, 10000, 1, 1, {0, 0, 0, 0}), 23, 0, 0},
        {"all zero", Payload{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareIdentity id = decodeIdentity(c.payload);
        EXPECT_EQ(id.buildNumber, c.build);
        EXPECT_EQ(id.serialNumber, c.serial);
        EXPECT_EQ(id.buildDate, c.date);
    }
}

TEST(IdentityReport, DateTicksRoundTripThroughTheCalendar) {
    // The years cover each leap rule and both ends of 1 to 9999: 4 and 2024 divisible by 4, 100
    // and 1900 by 100 but not 400, 400 and 2000 by 400. Days 1 and 28 exist in every month, so
    // every date tried must convert.
    for (int year : {1, 4, 100, 400, 1900, 2000, 2019, 2024, 9999}) {
        for (int month = 1; month <= 12; ++month) {
            for (int day : {1, 28}) {
                const auto ticks = ticksFromDate(year, month, day);
                ASSERT_TRUE(ticks.has_value());
                const CivilDate back = dateFromTicks(*ticks);
                EXPECT_EQ(back.year, year);
                EXPECT_EQ(back.month, month);
                EXPECT_EQ(back.day, day);
            }
        }
    }
}

// Configuration report bytes: code 4, index, five 16-bit settings, curve kind, curve parameters.
Payload configReport(uint8_t index, uint8_t calcType, std::vector<uint16_t> curveWords) {
    Payload p = payloadWith({{0, 4},
                             {1, index},
                             {2, 0x10},
                             {3, 0x00},  // CalibMin 16
                             {4, 0xFF},
                             {5, 0xFF},  // CalibMax 65535
                             {6, 0xF4},
                             {7, 0x01},  // DeadZoneMin 500
                             {8, 0x10},
                             {9, 0x27},  // DeadZoneMax 10000
                             {10, 0xE8},
                             {11, 0x03},  // BrakeOutputLimit 1000
                             {12, calcType}});
    // Curve words follow from byte 13, two bytes each, low byte first. For example, 42767 = 0xA70F
    // puts 0x0F in byte 13 and 0xA7 in byte 14, and nine words fill bytes 13 to 30.
    for (size_t i = 0; i < curveWords.size(); ++i) {
        p[13 + 2 * i] = static_cast<uint8_t>(curveWords[i] & 0xFF);
        p[14 + 2 * i] = static_cast<uint8_t>(curveWords[i] >> 8);
    }
    return p;
}

// Every curve parameter gets a value unlike the test payloads' words, so a test sees exactly which
// parameters a decode overwrote and which it left.
Channel withNonDefaultCurves(int index) {
    Channel c(index);
    c.Exponent = 12345;
    c.OnePointValue = 111;
    c.OnePointOffset = 222;
    c.MultiPointArray = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    return c;
}

TEST(ConfigurationReport, DecodesSettingsAndOnlyTheParametersOfItsCurveKind) {
    struct Case {
        const char* name;
        Payload payload;
        CALCTYPE calcType;
        int32_t exponent, onePointValue, onePointOffset;
        std::array<int32_t, 9> multi;
    };
    const std::array<int32_t, 9> kept{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Words above 32767, such as 42767 and 65535, must come back positive in the int32 fields, so
    // words are read unsigned. An unknown kind such as 200 is kept in CalcType but reads no words.
    const Case cases[] = {
        {"linear leaves every curve parameter", configReport(0, 0, {0xFFFF, 0xFFFF}), Linear, 12345, 111, 222,
         kept},
        {"exponential", configReport(0, 1, {42767, 0xFFFF}), Exponential, 42767, 111, 222, kept},
        {"one point: value then offset", configReport(0, 2, {600, 400}), OnePoint, 12345, 600, 400, kept},
        {"multi point: all nine",
         configReport(0, 3, {0, 1000, 65535, 3, 4, 5, 6, 7, 900}),
         MultiPoint,
         12345,
         111,
         222,
         {0, 1000, 65535, 3, 4, 5, 6, 7, 900}},
        {"unknown kind is stored and touches nothing", configReport(0, 200, {1, 2, 3}),
         static_cast<CALCTYPE>(200), 12345, 111, 222, kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Channel ch = withNonDefaultCurves(0);
        decodeConfig(ch, c.payload);
        EXPECT_EQ(ch.CalibMin, 16);
        EXPECT_EQ(ch.CalibMax, 65535);
        EXPECT_EQ(ch.DeadZoneMin, 500);
        EXPECT_EQ(ch.DeadZoneMax, 10000);
        EXPECT_EQ(ch.BrakeOutputLimit, 1000);
        EXPECT_EQ(ch.CalcType, c.calcType);
        EXPECT_EQ(ch.Exponent, c.exponent);
        EXPECT_EQ(ch.OnePointValue, c.onePointValue);
        EXPECT_EQ(ch.OnePointOffset, c.onePointOffset);
        EXPECT_EQ(ch.MultiPointArray, c.multi);
    }
}

// Thirteen header bytes, then the curve parameter bytes; the rest of the 31 bytes is zero.
std::vector<uint8_t> configBytes(std::vector<uint8_t> header, std::vector<uint8_t> curve) {
    // The 31 bytes are the longest report: 13 header bytes plus nine two-byte words.
    header.insert(header.end(), curve.begin(), curve.end());
    header.resize(31, 0);
    return header;
}

TEST(ConfigurationReport, EncodesTheChannelByteForByte) {
    struct Case {
        const char* name;
        Channel channel;
        std::vector<uint8_t> bytes;
    };
    // Every setting moves off its default: 2000 = 0x07D0 goes out as D0 07 and 750 = 0x02EE as EE
    // 02. Yet no curve bytes follow, although the curve parameters are non-default.
    Channel linear = withNonDefaultCurves(1);
    linear.CalibMin = 0x1234;
    linear.CalibMax = 0xFEDC;
    linear.DeadZoneMin = 1;
    linear.DeadZoneMax = 2000;
    linear.BrakeOutputLimit = 750;
    Channel exponential = withNonDefaultCurves(2);
    exponential.CalcType = Exponential;
    exponential.Exponent = 767;
    Channel onePoint = withNonDefaultCurves(0);
    onePoint.CalcType = OnePoint;
    Channel multi = withNonDefaultCurves(0);
    multi.CalcType = MultiPoint;
    multi.MultiPointArray = {100, 200, 300, 400, 500, 600, 700, 800, 1000};
    // CalibMax 0x12345 goes out as 45 23 and kind 0x104 as its low byte 4. Four is outside the
    // kinds 0 to 3, and no curve bytes follow.
    Channel oversized(0);
    oversized.CalibMax = 0x12345;  // only the low 16 bits travel
    oversized.CalcType = static_cast<CALCTYPE>(0x104);

    // Default settings (calibration 0 to 65535, no dead zones, limit 1000) with the given curve kind.
    auto header = [](uint8_t index, uint8_t kind) {
        return std::vector<uint8_t>{3, index, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xE8, 0x03, kind};
    };
    // Encoded reports start with code 3 and the channel's index. Exponent 767 = 0x02FF goes out as
    // FF 02, and multi-point 300 = 0x012C as 2C 01.
    const Case cases[] = {
        {"linear sends no curve parameters", linear,
         configBytes({3, 1, 0x34, 0x12, 0xDC, 0xFE, 1, 0, 0xD0, 0x07, 0xEE, 0x02, 0}, {})},
        {"exponential", exponential, configBytes(header(2, 1), {0xFF, 0x02})},
        {"one point: value, offset", onePoint, configBytes(header(0, 2), {111, 0, 222, 0})},
        {"multi point", multi,
         configBytes(header(0, 3),
                     {100, 0, 200, 0, 0x2C, 1, 0x90, 1, 0xF4, 1, 0x58, 2, 0xBC, 2, 0x20, 3, 0xE8, 3})},
        {"low bits only", oversized, configBytes({3, 0, 0, 0, 0x45, 0x23, 0, 0, 0, 0, 0xE8, 0x03, 4}, {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeConfig(c.channel), c.bytes);
    }
}

TEST(ConfigurationReport, EncodeThenDecodeGivesTheSameSettings) {
    for (int kind = 0; kind <= 3; ++kind) {
        Channel sent = withNonDefaultCurves(1);
        sent.CalcType = static_cast<CALCTYPE>(kind);
        sent.CalibMin = 100 + kind;
        Channel received(1);
        // Passing CMD_LOADCONFIG gives the encoded report code 4, the code configReport gives the
        // unit's replies, instead of the default 3.
        decodeConfig(received, payloadFrom(encodeConfig(sent, CMD_LOADCONFIG)));
        // Only an exponential report carries the exponent; for other kinds the received channel
        // keeps its own exponent, which differs from 12345.
        if (kind == Exponential) {
            EXPECT_EQ(received.Exponent, sent.Exponent);
        }
        EXPECT_EQ(received.CalibMin, sent.CalibMin);
        EXPECT_EQ(received.CalcType, sent.CalcType);
    }
}

TEST(ValuesReport, StoresReadingsAndFlagsOnlyChangedPedals) {
    struct Case {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> changes;
        bool clutch, brake, throttle;
    };
    // Each channel's readings take six bytes from byte 1 + 6 × index: raw value, dead-zoned value
    // and output, two bytes each. So the brake's dead-zoned value is bytes 9 and 10, the
    // throttle's output is bytes 17 and 18, and from byte 19 on no channel reads.
    const Case cases[] = {
        {"equal readings flag nothing", {}, false, false, false},
        {"clutch raw", {{1, 1}}, true, false, false},
        {"clutch output high byte", {{6, 1}}, true, false, false},
        {"brake dead-zoned", {{9, 7}}, false, true, false},
        {"throttle output", {{17, 9}}, false, false, true},
        {"brake and throttle", {{7, 1}, {13, 1}}, false, true, true},
        {"bytes past the values are not read", {{19, 1}, {63, 0xFF}}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh channels hold reading 0, so the all-zero payload changes nothing and every decode
        // returns false. A changed byte must flag only its own channel.
        std::array<Channel, 3> channels{Channel(0), Channel(1), Channel(2)};
        Payload p{};
        p[0] = CMD_VALUES;
        for (const auto& [offset, value] : c.changes) {
            p[offset] = value;
        }
        const bool flags[] = {decodeChannelValues(channels[0], p), decodeChannelValues(channels[1], p),
                              decodeChannelValues(channels[2], p)};
        EXPECT_EQ(flags[0], c.clutch);
        EXPECT_EQ(flags[1], c.brake);
        EXPECT_EQ(flags[2], c.throttle);
    }
}

TEST(ValuesReport, ReadsUnsignedLittleEndian) {
    Channel brake(1);
    // Brake bytes 7 to 12 are FF FF, 34 12 and 01 80. Read as unsigned little-endian words they
    // give 65535, 0x1234 and 0x8001, none turned negative.
    Payload p = payloadWith({{0, 16}, {7, 0xFF}, {8, 0xFF}, {9, 0x34}, {10, 0x12}, {11, 0x01}, {12, 0x80}});
    decodeChannelValues(brake, p);
    EXPECT_EQ(brake.ChannelValue, 65535);
    EXPECT_EQ(brake.ChannelValueDeadZone, 0x1234);
    EXPECT_EQ(brake.ChannelValueCalculated, 0x8001);
}

TEST(ValuesReport, EncodedByTheUnitDecodesToTheSameReadings) {
    std::array<Channel, 3> unit{Channel(0), Channel(1), Channel(2)};
    for (int i = 0; i < 3; ++i) {
        unit[i].ChannelValue = 1000 * (i + 1);
        unit[i].ChannelValueDeadZone = 65535 - i;
        unit[i].ChannelValueCalculated = 7 * i;
    }
    const Payload p = payloadFrom(encodeValues({&unit[0], &unit[1], &unit[2]}));
    for (int i = 0; i < 3; ++i) {
        Channel tool(i);
        decodeChannelValues(tool, p);
        EXPECT_EQ(tool.ChannelValue, unit[i].ChannelValue);
        EXPECT_EQ(tool.ChannelValueDeadZone, unit[i].ChannelValueDeadZone);
        EXPECT_EQ(tool.ChannelValueCalculated, unit[i].ChannelValueCalculated);
    }
}

TEST(CommandReports, HaveTheirFixedLayouts) {
    // An update-start report is code 32, then the image length and checksum as 32-bit
    // little-endian numbers: 100 becomes 64 00 00 00, and 0xCBF43926 goes out as 26 39 F4 CB.
    EXPECT_EQ(encodeCommand(CMD_LOADCONFIG), (std::vector<uint8_t>{4}));
    EXPECT_EQ(encodeUpdateStart(100, 0xCBF43926),
              (std::vector<uint8_t>{32, 100, 0, 0, 0, 0x26, 0x39, 0xF4, 0xCB}));

    // Setting image[i] = i + 1 makes each byte name its own position, so a block from the wrong
    // offset shows. Position 0 gives code 33 followed by bytes 1 to 32.
    std::vector<uint8_t> image(37);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i + 1);
    }
    const auto first = encodeUpdateData(image, 0);
    ASSERT_EQ(first.size(), 33u);
    EXPECT_EQ(first[0], 33);
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[32], 32);

    // From position 32 only bytes 33 to 37 remain, so the 33-byte block is code 33, those five
    // bytes and 27 zeros.
    const auto last = encodeUpdateData(image, 32);  // the last 5 bytes
    const std::vector<uint8_t> expectedLast = {33, 33, 34, 35, 36, 37, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(last, expectedLast);

    std::vector<uint8_t> zeroBlock(33, 0);
    zeroBlock[0] = 33;
    EXPECT_EQ(encodeUpdateData(image, 1000), zeroBlock) << "a position past the image reads nothing from it";
}

}  // namespace
