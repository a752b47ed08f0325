// Reports from a unit, any code, any bytes, in any order: a byte of flags, then 64-byte payloads
// dispatched by the communication pump as if the unit had sent them.
#include <algorithm>
#include <cstring>

#include "communication_pump.h"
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
    const uint8_t* bytes = input.rest();
    for (size_t left = input.restSize(); left > 0;) {
        Payload recvBytes{};
        const size_t n = std::min(left, recvBytes.size());
        std::memcpy(recvBytes.data(), bytes, n);
        rig->pump.dispatch(unit, recvBytes);
        bytes += n;
        left -= n;
    }
    for (const Channel* c : {&unit.clutchChannel, &unit.brakeChannel, &unit.throttleChannel}) {
        rig->pump.sendChannelConfig(*c);
    }
    Global::currentDevice.reset();
    return 0;
}
