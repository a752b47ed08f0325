// Reports from a unit, any code, any bytes, any length, in any order, as the I/O thread reads
// them off the wire and the communication pump dispatches them. Input: a byte of flags, then
// reads, each a length byte followed by that many bytes. Checked: a configuration or values
// report, encoded again from what it left in the channels, gives back the bytes the format
// holds; an identity report leaves the serial number, build number and build date it carries
// (dates checked against a calendar worked out here); any other report leaves the channels as
// they were.
#include <algorithm>

#include "communication_pump.h"
#include "fd_hid_handle.h"
#include "fuzz_support.h"
#include "global.h"
#include "report_codec.h"

namespace {

struct IdleWindow : PumpWindow {
    void updateUnitPages() override {}
    void fillPedalEditors(PedalIndex) override {}
    void repaintPedal(PedalIndex) override {}
    void setFirmwareInfoText(const std::string&) override {}
    void setDataRateText(const std::string&) override {}
    void serveFirmwareBlock(HidDevice&, const Payload&) override {}
};

// The bytes of a configuration report that carry settings: the header and the curve's parameters.
size_t configBytesCarried(const Payload& report) {
    constexpr size_t kHeader = 13;
    switch (report[12]) {
        case Exponential:
            return kHeader + 2;
        case OnePoint:
            return kHeader + 4;
        case MultiPoint:
            return kHeader + 2 * std::tuple_size_v<decltype(Channel::MultiPointArray)>;
        default:
            return kHeader;
    }
}

bool sameBytes(const std::vector<uint8_t>& encoded, const Payload& report, size_t count) {
    return std::equal(encoded.begin(), encoded.begin() + static_cast<std::ptrdiff_t>(count), report.begin());
}

bool sameChannel(const Channel& a, const Channel& b) {
    return a.sameSettings(b) && a.ChannelValue == b.ChannelValue &&
           a.ChannelValueDeadZone == b.ChannelValueDeadZone &&
           a.ChannelValueCalculated == b.ChannelValueCalculated;
}

uint32_t littleEndian(const Payload& report, size_t offset, size_t width) {
    uint32_t value = 0;
    for (size_t i = width; i-- > 0;) {
        value = value << 8 | report[offset + i];
    }
    return value;
}

// The build date as the format defines it, worked out here by another road than the decoder's:
// the whole years before it, the whole months before it in its year, then its days; 0 for no
// valid date.
uint64_t buildDateTicks(int year, int month, int day) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    constexpr int kDaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > kDaysBefore[month] - kDaysBefore[month - 1] + (month == 2 && leap ? 1 : 0)) {
        return 0;
    }
    const int64_t yearsBefore = year - 1;
    const int64_t days = yearsBefore * 365 + yearsBefore / 4 - yearsBefore / 100 + yearsBefore / 400 +
                         kDaysBefore[month - 1] + (month > 2 && leap ? 1 : 0) + day - 1;
    constexpr uint64_t kTicksPerDay = 864'000'000'000;
    return static_cast<uint64_t>(days) * kTicksPerDay;
}

void checkDispatched(const HidDevice& unit, const std::array<Channel, 3>& before, const Payload& report) {
    const std::array<const Channel*, 3> channels = {&unit.clutchChannel, &unit.brakeChannel,
                                                    &unit.throttleChannel};
    if (report[0] == CMD_COMSTART) {
        expect(unit.serialNumber == littleEndian(report, 10, 4), "the serial number is the one reported");
        expect(unit.buildNumber == littleEndian(report, 4, 2), "the build number is the one reported");
        expect(unit.buildDate ==
                   buildDateTicks(static_cast<int>(littleEndian(report, 6, 2)), report[8], report[9]),
               "the build date is the one reported, or none when it is no date");
    }
    if (report[0] == CMD_LOADCONFIG && report[1] < 3) {
        const Channel& loaded = *channels[report[1]];
        expect(sameBytes(encodeConfig(loaded, CMD_LOADCONFIG), report, configBytesCarried(report)),
               "a configuration report encodes back to its bytes");
        return;
    }
    if (report[0] == CMD_VALUES) {
        constexpr size_t kValuesBytes = 1 + 3 * 6;
        expect(sameBytes(encodeValues(channels), report, kValuesBytes),
               "a values report encodes back to its bytes");
        return;
    }
    if (report[0] == CMD_LOADCONFIG) {
        return;  // a channel index beyond the three: which channel takes it is not the format's
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        expect(sameChannel(*channels[i], before[i]), "any other report leaves the channels alone");
    }
}

struct Rig {
    DiscardingBackend backend;
    IdleWindow window;
    AgreeingMessages messages;
    CommunicationPump pump{backend, window, messages};
    std::shared_ptr<HidDevice> unit = HidDevice::openNewUnit(backend, {});
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig;  // the unit's I/O thread runs for the whole session
    HidDevice& unit = *rig->unit;
    unit.clutchChannel = Channel(0);
    unit.brakeChannel = Channel(1);
    unit.throttleChannel = Channel(2);
    unit.settingsReceived = {};

    InputReader input(data, size);
    const uint8_t flags = input.byte();
    Global::currentDevice = (flags & 1) ? rig->unit : nullptr;
    Global::announceNextLoad = (flags & 2) != 0;
    const bool numberedReports = (flags & 4) != 0;
    while (input.restSize() > 0) {
        const size_t length = std::min<size_t>(input.byte(), input.restSize());
        const HidFrame frame = frameFromRead({input.rest(), length}, numberedReports);
        input.skip(length);
        Payload recvBytes;
        std::copy(frame.begin() + 1, frame.end(), recvBytes.begin());
        const std::array<Channel, 3> before = {unit.clutchChannel, unit.brakeChannel, unit.throttleChannel};
        rig->pump.dispatch(unit, recvBytes);
        checkDispatched(unit, before, recvBytes);
    }
    for (const Channel* c : {&unit.clutchChannel, &unit.brakeChannel, &unit.throttleChannel}) {
        rig->pump.sendChannelConfig(*c);
    }
    Global::currentDevice.reset();
    return 0;
}
