// A firmware file as the user might choose it, then block requests from the unit with the send
// position put anywhere. Input: flags, the unit's build (2 bytes), the position to jump to
// (4 bytes), the number of requests, then the file. Checked against a model: a file is taken
// exactly when it is valid, a refused one changes nothing, and each request brings the progress
// the position calls for.
#include <algorithm>

#include "crc32.h"
#include "firmware_update.h"
#include "fuzz_support.h"
#include "little_endian.h"

namespace {

struct RecordingProgress : UpdateProgress {
    void showProgress(const std::string& byteText, int barValue) override {
        labels.push_back(byteText);
        bars.push_back(barValue);
    }
    void closeByProgram() override {}

    std::vector<std::string> labels;
    std::vector<int> bars;
};

struct Rig {
    DiscardingBackend backend;
    AgreeingMessages messages;
    FirmwareTransfer transfer{messages, [](std::chrono::milliseconds) {}};
    std::shared_ptr<HidDevice> unit = HidDevice::openNewUnit(backend, {});
};

void put32(std::vector<uint8_t>& file, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        file[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Mutations rarely keep the length and checksum right; fixing them lets the rest be explored.
void makeConsistent(std::vector<uint8_t>& file) {
    const size_t header = kFirmwareLeadingBlockSize;
    if (file.size() < header + kFirmwareHeaderSize) {
        return;
    }
    put32(file, header + kFirmwareLengthOffset, static_cast<uint32_t>(file.size()));
    put32(file, header + kFirmwareChecksumOffset, 0);
    put32(file, header + kFirmwareChecksumOffset, crc32Of(file));
}

// The file's rules, written out on their own: 2048 bytes, then "Pp", the file's length and the
// CRC-32 of the file with that field zeroed.
bool isValidFirmwareFile(std::vector<uint8_t> file) {
    const size_t header = kFirmwareLeadingBlockSize;
    if (file.size() < header + kFirmwareHeaderSize || file[header] != 'P' || file[header + 1] != 'p') {
        return false;
    }
    const uint32_t stored = readLE32(file, header + kFirmwareChecksumOffset);
    put32(file, header + kFirmwareChecksumOffset, 0);
    return readLE32(file, header + kFirmwareLengthOffset) == file.size() && crc32Of(file) == stored;
}

std::string byteLabel(size_t sent, size_t total) {
    return std::to_string(sent) + " b /" + std::to_string(total) + " b";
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
        if ((flags & 8) && !file.empty()) {
            file.back() ^= 0x10;  // one bit off: the checksum no longer holds
        }
    }
    const bool valid = isValidFirmwareFile(file);

    constexpr int32_t kUntouched = -7;
    unit.firmwareSendPosition = kUntouched;
    RecordingProgress progress;
    const MemoryFile onDisk(file.data(), file.size());
    const bool started = rig->transfer.start(rig->unit, onDisk.path(), progress);
    expect(started == valid, "a firmware file is taken exactly when it is valid");
    if (!started) {
        expect(unit.firmwareSendPosition == kUntouched && !rig->transfer.transferring(),
               "a refused firmware file starts nothing");
        return 0;
    }
    expect(unit.firmwareSendPosition == 0, "a transfer starts at the image's first byte");

    const int64_t total = static_cast<int64_t>(file.size() - kFirmwareLeadingBlockSize);
    int64_t position = (flags & 2) ? jumpTo : 0;
    if (flags & 2) {
        unit.firmwareSendPosition = jumpTo;
    }
    bool active = true, shown = true;
    std::vector<std::string> expectedLabels;
    const Payload request{CMD_UPDATESTART};
    for (int i = 0; i < requests; ++i) {
        rig->transfer.serveFirmwareBlock(unit, request);
        if (active && (position < 0 || position >= total)) {
            active = false;
        } else if (active) {
            position = std::min<int64_t>(position + kFirmwareBlockSize, total);
            if (shown) {
                expectedLabels.push_back(
                    byteLabel(static_cast<size_t>(position), static_cast<size_t>(total)));
            }
        }
        if ((flags & 4) && i == requests / 2) {
            rig->transfer.cancel();
            shown = false;
        }
        expect(unit.firmwareSendPosition == position, "each request moves the position by one block");
    }
    expect(progress.labels == expectedLabels, "the progress shows each block sent, until the end or Cancel");
    for (size_t i = 0; i < progress.bars.size(); ++i) {
        const auto sent = static_cast<int64_t>(std::stoll(progress.labels[i]));
        expect(progress.bars[i] == sent * 1000 / total, "the bar shows the share sent in per mille");
    }
    rig->transfer.deviceListChanged({});  // the unit leaves: the transfer ends either way
    return 0;
}
