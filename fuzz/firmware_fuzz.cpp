// A firmware file as the user might choose it, then block requests from the unit with the send
// position put anywhere. Input: flags, the unit's build (2 bytes), the position to jump to
// (4 bytes), the number of requests, then the file.
#include <algorithm>

#include "crc32.h"
#include "firmware_update.h"
#include "fuzz_support.h"

namespace {

struct NoProgress : UpdateProgress {
    void showProgress(const std::string&, int) override {}
    void closeByProgram() override {}
};

struct Rig {
    DiscardingBackend backend;
    AgreeingMessages messages;
    FirmwareTransfer transfer{messages, [](std::chrono::milliseconds) {}};
    NoProgress progress;
    std::shared_ptr<HidDevice> unit = HidDevice::openNewUnit(backend, {});
};

// Mutations rarely keep the length and checksum right; fixing them lets the rest be explored.
void makeConsistent(std::vector<uint8_t>& file) {
    const size_t header = kFirmwareLeadingBlockSize;
    if (file.size() < header + kFirmwareHeaderSize) {
        return;
    }
    const auto put32 = [&](size_t at, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) {
            file[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    put32(header + kFirmwareLengthOffset, static_cast<uint32_t>(file.size()));
    put32(header + kFirmwareChecksumOffset, 0);
    put32(header + kFirmwareChecksumOffset, crc32Of(file));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = new Rig;
    HidDevice& unit = *rig->unit;

    InputReader input(data, size);
    const uint8_t flags = input.byte();
    unit.buildNumber = static_cast<uint16_t>(input.byte() | input.byte() << 8);
    const auto jumpTo = static_cast<int32_t>(input.u32());
    const int requests = input.byte() % 16;
    std::vector<uint8_t> file(input.rest(), input.rest() + input.restSize());
    if (flags & 1) {
        makeConsistent(file);
    }
    const MemoryFile onDisk(file.data(), file.size());
    if (!rig->transfer.start(rig->unit, onDisk.path(), rig->progress)) {
        return 0;
    }
    if (flags & 2) {
        unit.firmwareSendPosition = jumpTo;
    }
    const Payload request{CMD_UPDATESTART};
    for (int i = 0; i < requests; ++i) {
        rig->transfer.serveFirmwareBlock(unit, request);
        if ((flags & 4) && i == requests / 2) {
            rig->transfer.cancel();
        }
    }
    rig->transfer.deviceListChanged({});  // the unit leaves: the transfer ends either way
    return 0;
}
