// Reports from a unit, any code, any bytes, any length, in any order, as the I/O thread reads
// them off the wire and the communication pump dispatches them. Input: a byte of flags, then
// reads, each a length byte followed by that many bytes.
#include <algorithm>

#include "communication_pump.h"
#include "fd_hid_handle.h"
#include "fuzz_support.h"
#include "global.h"

namespace {

struct IdleWindow : PumpWindow {
    void updateUnitPages() override {}
    void fillPedalEditors(PedalIndex) override {}
    void repaintPedal(PedalIndex) override {}
    void setFirmwareInfoText(const std::string&) override {}
    void setDataRateText(const std::string&) override {}
    void serveFirmwareBlock(HidDevice&, const Payload&) override {}
};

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
        rig->pump.dispatch(unit, recvBytes);
    }
    for (const Channel* c : {&unit.clutchChannel, &unit.brakeChannel, &unit.throttleChannel}) {
        rig->pump.sendChannelConfig(*c);
    }
    Global::currentDevice.reset();
    return 0;
}
