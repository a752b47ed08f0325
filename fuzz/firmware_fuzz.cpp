// A firmware file as the user might choose it, then block requests from the unit with the send
// position put anywhere. Input: flags, the unit's build (2 bytes), the position to jump to
// (4 bytes), the number of requests, then the file. Checked against a model: a file is taken
// exactly when it is valid, a refused one changes nothing, the unit is sent the image's length
// and checksum, then each block it asks for, and each request brings the progress the position
// calls for and, for an old build, the pause before it.
#include <algorithm>
#include <optional>

#include "firmware_update.h"
#include "fuzz_support.h"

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

constexpr uint8_t kMarkerCode = 0x7E;  // queued behind the transfer's frames, so all are seen

struct Rig {
    Rig() {
        unit->queueReport(std::vector<uint8_t>{kMarkerCode});
        sent.upToMarker(0, kMarkerCode);  // the identity request goes out before any input
    }

    SentFrames sent;
    DiscardingBackend backend{&sent};
    AgreeingMessages messages;
    std::vector<std::chrono::milliseconds> waits;  // asked of the transfer, not slept
    FirmwareTransfer transfer{messages, [this](std::chrono::milliseconds wait) { waits.push_back(wait); }};
    std::shared_ptr<HidDevice> unit = HidDevice::openNewUnit(backend, {});
};

// The file's rules and the unit's checksum, written out on their own rather than taken from the
// code under test.
constexpr size_t kImageStart = 2048;              // the leading block is not sent
constexpr size_t kHeaderSize = 12;                // "Pp", build, file length, checksum
constexpr size_t kLengthAt = 4, kChecksumAt = 8;  // in the image

uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
           uint32_t{bytes[at + 3]} << 24;
}

void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// CRC-32 of ISO-HDLC the usual way, shifting right with the reflected polynomial; the program
// reverses bits instead, so a fault in either shows.
uint32_t modelCrc32(const std::vector<uint8_t>& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (const uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Mutations rarely keep the length and checksum right; fixing them lets the rest be explored.
void makeConsistent(std::vector<uint8_t>& file) {
    if (file.size() < kImageStart + kHeaderSize) {
        return;
    }
    put32(file, kImageStart + kLengthAt, static_cast<uint32_t>(file.size()));
    put32(file, kImageStart + kChecksumAt, 0);
    put32(file, kImageStart + kChecksumAt, modelCrc32(file));
}

// The image the unit must get: the file behind the leading block with its checksum field 0;
// nothing when the file is not a firmware file (no "Pp", another length, another checksum).
std::optional<std::vector<uint8_t>> modelImage(std::vector<uint8_t> file) {
    if (file.size() < kImageStart + kHeaderSize || file[kImageStart] != 'P' || file[kImageStart + 1] != 'p') {
        return std::nullopt;
    }
    const uint32_t stored = get32(file, kImageStart + kChecksumAt);
    put32(file, kImageStart + kChecksumAt, 0);
    if (get32(file, kImageStart + kLengthAt) != file.size() || modelCrc32(file) != stored) {
        return std::nullopt;
    }
    return std::vector<uint8_t>(file.begin() + kImageStart, file.end());
}

// A frame on the wire: report id 0, then the report, zero-filled.
std::vector<uint8_t> frameOf(const std::vector<uint8_t>& report) {
    std::vector<uint8_t> frame(kHidFrameSize, 0);
    std::copy(report.begin(), report.end(), frame.begin() + 1);
    return frame;
}

std::vector<uint8_t> startReport(const std::vector<uint8_t>& image) {
    std::vector<uint8_t> report(9, 0);
    report[0] = 32;
    put32(report, 1, static_cast<uint32_t>(image.size()));
    put32(report, 5, modelCrc32(image));
    return report;
}

std::vector<uint8_t> dataReport(const std::vector<uint8_t>& image, size_t from, size_t to) {
    std::vector<uint8_t> report{33};
    report.insert(report.end(), image.begin() + static_cast<std::ptrdiff_t>(from),
                  image.begin() + static_cast<std::ptrdiff_t>(to));
    return report;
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
    const auto image = modelImage(file);

    constexpr int32_t kUntouched = -7;
    const std::vector<uint8_t> heldImage{0xA5, 0x5A};  // what an earlier transfer left
    unit.firmwareData = heldImage;
    unit.firmwareSendPosition = kUntouched;
    const size_t sentBefore = rig->sent.size();
    std::vector<std::vector<uint8_t>> expectedFrames;
    RecordingProgress progress;
    const MemoryFile onDisk(file.data(), file.size());
    const bool started = rig->transfer.start(rig->unit, onDisk.path(), progress);
    expect(started == image.has_value(), "a firmware file is taken exactly when it is valid");
    if (!started) {
        expect(unit.firmwareSendPosition == kUntouched && unit.firmwareData == heldImage &&
                   !rig->transfer.transferring(),
               "a refused firmware file starts nothing and keeps the image held before");
    } else {
        expect(unit.firmwareSendPosition == 0, "a transfer starts at the image's first byte");
        expect(unit.firmwareData == *image, "the image held is the file's, behind its leading block");
        expectedFrames.push_back(frameOf(startReport(*image)));
    }

    const int64_t total = started ? static_cast<int64_t>(image->size()) : 0;
    int64_t position = (flags & 2) ? jumpTo : 0;
    if (started && (flags & 2)) {
        unit.firmwareSendPosition = jumpTo;
    }
    bool active = started, shown = started;
    std::vector<std::string> expectedLabels;
    const Payload request{CMD_UPDATESTART};
    // Units up to build 18 need a pause before each block they ask for while a transfer runs.
    const std::vector<std::chrono::milliseconds> pauseOfOldBuilds{std::chrono::milliseconds(50)};
    for (int i = 0; i < requests; ++i) {
        rig->waits.clear();
        const bool pauses = active && unit.buildNumber <= 18;
        rig->transfer.serveFirmwareBlock(unit, request);
        expect(rig->waits == (pauses ? pauseOfOldBuilds : std::vector<std::chrono::milliseconds>{}),
               "a unit of build 18 or older gets 50 ms before each block it asks for, a newer one no pause");
        if (active && (position < 0 || position >= total)) {
            active = false;
        } else if (active) {
            const int64_t next = std::min<int64_t>(position + 32, total);
            expectedFrames.push_back(
                frameOf(dataReport(*image, static_cast<size_t>(position), static_cast<size_t>(next))));
            position = next;
            if (shown) {
                expectedLabels.push_back(
                    byteLabel(static_cast<size_t>(position), static_cast<size_t>(total)));
            }
        }
        if ((flags & 4) && i == requests / 2) {
            rig->transfer.cancel();
            if (active && shown) {
                expectedFrames.push_back(frameOf({34}));
            }
            shown = false;
        }
        if (started) {
            expect(unit.firmwareSendPosition == position, "each request moves the position by one block");
        }
    }
    expect(progress.labels == expectedLabels, "the progress shows each block sent, until the end or Cancel");
    for (size_t i = 0; i < progress.bars.size(); ++i) {
        const auto sent = static_cast<int64_t>(std::stoll(progress.labels[i]));
        expect(progress.bars[i] == sent * 1000 / total, "the bar shows the share sent in per mille");
    }
    unit.queueReport(std::vector<uint8_t>{kMarkerCode});
    expect(rig->sent.upToMarker(sentBefore, kMarkerCode) == expectedFrames,
           "the unit is sent the image's length and checksum, each block asked for, and Cancel");
    rig->transfer.deviceListChanged({});  // the unit leaves: the transfer ends either way
    return 0;
}
