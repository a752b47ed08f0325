/*
 * Tests the firmware update path. A file is read and checked, the user confirms, and the image
 * behind the file's leading block is announced with an update-start report. After that, each
 * request from the unit is answered with the next 32-byte data block until the image is sent.
 * FirmwareFileTest calls announceFirmware and FirmwareTransfer::start directly, using framesSince
 * to see exactly which frames reached a simulated unit. FirmwareTransferTest drives whole
 * transfers through TransferRig's pump and compares its progress, message and wait records. Frames
 * as the unit receives them have a report id at byte 0, the code at byte 1 and fields from byte 2.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "firmware_image.h"
#include "recording_message_sink.h"
#include "regular_file.h"
#include "simulated_rig.h"
#include "transfer_rig.h"

namespace {

using namespace std::chrono_literals;
using namespace firmware_image;
using FirmwareBehaviour = SimulatedUnit::FirmwareBehaviour;

constexpr uint8_t kMarkerCode = 0x7E;  // a command the unit ignores

// The confirmation box's exact text, with CRLF line breaks and the unit's build before the file's.
std::string confirmText(uint16_t unitBuild, uint16_t fileBuild) {
    return "Are you sure you want to update?\r\nDevice current BuildNum: " + std::to_string(unitBuild) +
           "\r\nFile BuildNum: " + std::to_string(fileBuild);
}

std::string refusalText(int errorCode) {
    return "Not valid Firmware file, error code: " + std::to_string(errorCode);
}

// The frames that reached the unit after the first `seen`, up to a marker sent behind them, so
// that "nothing was sent" is known without waiting for silence.
std::vector<HidFrame> framesSince(SimulatedUnit& unit, HidDevice& device, size_t& seen) {
    device.queueReport(std::vector<uint8_t>{kMarkerCode});
    std::vector<HidFrame> frames;
    size_t marker = 0;
    const bool arrived = waitUntil([&] {
        frames = unit.receivedFrames();
        // The search starts at seen, so a marker from an earlier call is never found again.
        for (marker = seen; marker < frames.size(); ++marker) {
            if (frames[marker][1] == kMarkerCode) {
                return true;
            }
        }
        return false;
    });
    EXPECT_TRUE(arrived) << "the unit never got the marker";
    if (!arrived) {
        return {};
    }
    std::vector<HidFrame> got(frames.begin() + static_cast<std::ptrdiff_t>(seen),
                              frames.begin() + static_cast<std::ptrdiff_t>(marker));
    // Moving seen past the marker makes the next call start with frames sent after it.
    seen = marker + 1;
    return got;
}

std::vector<HidFrame> withCode(const std::vector<HidFrame>& frames, uint8_t code) {
    std::vector<HidFrame> out;
    std::copy_if(frames.begin(), frames.end(), std::back_inserter(out),
                 [&](const HidFrame& f) { return f[1] == code; });
    return out;
}

std::vector<uint8_t> truncated(std::vector<uint8_t> file, size_t size) {
    file.resize(size);
    file.shrink_to_fit();  // so that a read past the end leaves the allocation
    return file;
}

// Only the 'P' changes and the checksum is stored again, so the header check alone fails, with
// code 1 rather than the checksum's 3.
std::vector<uint8_t> withoutHeader(std::vector<uint8_t> file) {
    file.at(kFirmwareLeadingBlockSize) = 'X';
    storeChecksum(file);
    return file;
}

// The checksum is stored again, so only the length check fails, with code 2.
std::vector<uint8_t> withLengthField(std::vector<uint8_t> file, uint32_t length) {
    put32(file, kFirmwareLeadingBlockSize + kFirmwareLengthOffset, length);
    storeChecksum(file);
    return file;
}

// The maker's mistake: the checksum of the file as it stood, old checksum included.
std::vector<uint8_t> checksumStoredWithoutZeroing(std::vector<uint8_t> file) {
    put32(file, kChecksumAt, crc32Of(file));
    return file;
}

// Flipping the lowest bit after the checksum was stored leaves that checksum stale, giving code 3.
std::vector<uint8_t> withByteChanged(std::vector<uint8_t> file, size_t offset) {
    file.at(offset) ^= 0x01;
    return file;
}

// Answers like RecordingMessageSink, and can act while the confirmation box is open.
struct ScriptedSink : RecordingMessageSink {
    // whileAsking runs only for a Yes/No box, before the recorded answer returns, so a test can
    // act while start waits on the user.
    MessageAnswer showMessage(const std::string& text, const std::string& caption,
                              MessageButtons buttons) override {
        if (buttons == MessageButtons::YesNo && whileAsking) {
            whileAsking();
        }
        return RecordingMessageSink::showMessage(text, caption, buttons);
    }
    std::function<void()> whileAsking;
};

size_t countOf(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), text));
}

// ---- validating and announcing --------------------------------------------------------------

using FirmwareFileTest = SimulatedRig;

TEST_F(FirmwareFileTest, RefusesBadImagesWithTheirErrorCodeInOrder) {
    struct ImageCase {
        const char* name;
        std::vector<uint8_t> file;
        std::string expectedMessage;
        std::optional<uint32_t> expectedStartLength;
    };
    // The checks run in order, each with its code. 5 means the file is shorter than the 2048-byte
    // leading block, 1 a missing or cut-short "Pp" header, 2 a length field other than the whole
    // file's length, and 3 a checksum mismatch. The 500 zero bytes get 5, not 1, so size is
    // checked first. A valid 2148-byte file asks for confirmation and announces its 100-byte
    // image.
    const ImageCase cases[] = {
        {"1000 bytes", truncated(validFile(100), 1000), refusalText(5), {}},
        {"500 bytes without header", std::vector<uint8_t>(500, 0), refusalText(5), {}},
        {"one byte short of the leading block", truncated(validFile(100), 2047), refusalText(5), {}},
        {"ends with the leading block", truncated(validFile(100), 2048), refusalText(1), {}},
        {"ends inside the header after Pp", truncated(validFile(100), 2059), refusalText(1), {}},
        {"3000 bytes without header", withoutHeader(validFile(952)), refusalText(1), {}},
        {"3000 bytes, length field 2999", withLengthField(validFile(952), 2999), refusalText(2), {}},
        {"length field of the image, not the file", withLengthField(validFile(100), 100), refusalText(2), {}},
        {"checksum stored without zeroing", checksumStoredWithoutZeroing(validFile(100)), refusalText(3), {}},
        {"body changed after checksumming", withByteChanged(validFile(100), 2100), refusalText(3), {}},
        {"leading block changed after checksumming", withByteChanged(validFile(100), 5), refusalText(3), {}},
        {"valid 2148 bytes", validFile(100, 24), confirmText(23, 24), 100},
    };
    auto unit = plug();
    auto device = open();
    ASSERT_TRUE(device);
    size_t seen = 0;
    framesSince(*unit, *device, seen);  // the identity request
    device->buildNumber = 23;
    // A finished 64-byte image and position are set before each case, so a refused file can be
    // seen to leave both alone.
    const auto lastGoodImage = imageOf(validFile(64, 22));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingMessageSink messages;
        device->firmwareData = lastGoodImage;
        device->firmwareSendPosition = 64;
        // announceFirmware returns true only when it sent the start report, whose length field is
        // frame bytes 2 to 5.
        EXPECT_EQ(announceFirmware(*device, c.file, messages), c.expectedStartLength.has_value());
        EXPECT_EQ(messages.texts, std::vector<std::string>{c.expectedMessage});
        const auto sent = framesSince(*unit, *device, seen);
        ASSERT_EQ(sent.size(), c.expectedStartLength ? 1u : 0u);
        if (c.expectedStartLength) {
            EXPECT_EQ(sent[0][1], CMD_UPDATESTART);
            EXPECT_EQ(get32(sent[0], 2), *c.expectedStartLength);
        } else {
            EXPECT_EQ(device->firmwareData, lastGoodImage) << "a refused file keeps the last good image";
            EXPECT_EQ(device->firmwareSendPosition, 64);
        }
    }
}

TEST_F(FirmwareFileTest, AnnouncesTheImageWithTheChecksumOfTheZeroedField) {
    auto unit = plug();
    auto device = open();
    ASSERT_TRUE(device);
    size_t seen = 0;
    framesSince(*unit, *device, seen);
    const auto file = validFile(100, 7);
    // The stale position 77 must be reset to 0 by announcing. The box shows build 21 as the unit's
    // build.
    device->firmwareSendPosition = 77;
    device->buildNumber = 21;
    RecordingMessageSink messages;

    ASSERT_TRUE(announceFirmware(*device, file, messages));

    EXPECT_EQ(messages.captions, std::vector<std::string>{"Update comfirm!"});
    EXPECT_EQ(messages.texts, std::vector<std::string>{confirmText(21, 7)});
    const auto image = imageOf(file);
    EXPECT_EQ(device->firmwareData, image);
    EXPECT_EQ(device->firmwareSendPosition, 0);
    const auto sent = framesSince(*unit, *device, seen);
    ASSERT_EQ(sent.size(), 1u);
    // Frame bytes 6 to 9 hold the CRC-32 of the image with its checksum field zeroed. The file's
    // stored checksum also covers the leading block, so the two differ.
    EXPECT_EQ(get32(sent[0], 6), crc32Of(image));
    EXPECT_NE(get32(sent[0], 6), get32(file, kChecksumAt)) << "not the checksum stored in the file";
}

TEST_F(FirmwareFileTest, AnsweringNoSendsNothing) {
    auto unit = plug();
    auto device = open();
    ASSERT_TRUE(device);
    size_t seen = 0;
    framesSince(*unit, *device, seen);
    const std::vector<uint8_t> heldImage{1, 2, 3};
    device->firmwareData = heldImage;
    RecordingMessageSink messages;
    messages.answer = MessageAnswer::No;

    EXPECT_FALSE(announceFirmware(*device, validFile(100), messages));
    EXPECT_TRUE(framesSince(*unit, *device, seen).empty());
    EXPECT_EQ(device->firmwareData, heldImage);
}

// Root may open any file for writing, so the read-only check runs as an ordinary user.
class ActingAsNobody {
public:
    // Only a process running as root changes its effective user, and the destructor switches back
    // only then. The change therefore lasts just for the object's scope.
    ActingAsNobody() : wasRoot_(::geteuid() == 0) {
        if (wasRoot_) {
            EXPECT_EQ(::seteuid(65534), 0) << std::strerror(errno);
        }
    }
    ~ActingAsNobody() {
        if (wasRoot_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }

private:
    bool wasRoot_;
};

TEST(FirmwareFileRead, ReadsAFileThatIsReadOnly) {
    const auto file = validFile(5000);
    TempFile onDisk(file);
    // Read permission for everyone and write for no one, so opening the file for writing would
    // fail for a non-root user.
    std::filesystem::permissions(onDisk.path(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::others_read);
    FileContents read;
    {
        ActingAsNobody nobody;
        read = readRegularFile(onDisk.path(), kMaxFirmwareFileSize);
    }
    EXPECT_EQ(read.errorText, "");
    EXPECT_EQ(read.bytes, file);
}

// The system's text when the file cannot be read. Refused before anything is read: a FIFO would
// block the window in open(), /dev/zero would be read until memory ran out, and an image beyond
// any unit's flash only costs time.
TEST_F(FirmwareFileTest, FileThatCannotOrMustNotBeReadIsRefusedAndKeepsTheOldImage) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tunewell_firmware_refusals_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string fifo = (dir / "fifo.bin").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    const std::string huge = (dir / "huge.bin").string();
    std::ofstream{huge};
    std::filesystem::resize_file(huge, kMaxFirmwareFileSize + 1);  // sparse: costs no disk
    const std::string tooLarge = " is larger than 16777216 bytes, more than such a file can hold.";
    const std::string notRegular = " is not a regular file (a folder, pipe or device cannot be read).";
    struct RefusalCase {
        std::string path;
        std::string text;
    };
    // A missing file gives the system's text alone. Each other case names the path in double
    // quotes, and the oversized one spells out the limit of 16777216 bytes.
    const RefusalCase cases[] = {
        {"/nonexistent/firmware.bin", std::strerror(ENOENT)},
        {fifo, '"' + fifo + '"' + notRegular},
        {"/dev/zero", "\"/dev/zero\"" + notRegular},
        {dir.string(), '"' + dir.string() + '"' + notRegular},
        {huge, '"' + huge + '"' + tooLarge},
    };
    auto unit = plug();
    auto device = open();
    ASSERT_TRUE(device);
    size_t seen = 0;
    framesSince(*unit, *device, seen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RecordingMessageSink messages;
        FirmwareTransfer transfer(messages);
        RecordingProgress progress;
        device->firmwareData = {1, 2, 3};

        EXPECT_FALSE(transfer.start(device, c.path, progress));
        EXPECT_EQ(messages.texts, std::vector<std::string>{c.text});
        EXPECT_EQ(device->firmwareData, (std::vector<uint8_t>{1, 2, 3}));
        EXPECT_TRUE(framesSince(*unit, *device, seen).empty());
    }
    std::filesystem::remove_all(dir);
}

// ---- the transfer, driven through the communication pump ---------------------------------------

class FirmwareTransferTest : public SimulatedRig {
protected:
    // The communication threads are stopped before Global is reset and the rig torn down, so no
    // thread is left using them.
    void TearDown() override {
        HidDevice::stopAllThreads();
        Global::reset();
        SimulatedRig::TearDown();
    }

    // Behaviour and identity build are set before any device for this unit is identified.
    std::shared_ptr<SimulatedUnit> plugUnit(FirmwareBehaviour behaviour, uint16_t buildNum = 23) {
        auto unit = plug();
        unit->setFirmwareBehaviour(behaviour);
        SimulatedUnit::Identity identity;
        identity.buildNum = buildNum;
        unit->setIdentity(identity);
        return unit;
    }

    // The temporary file is removed when start returns, so start must have read the whole file by
    // then.
    bool start(const std::shared_ptr<HidDevice>& device, const std::vector<uint8_t>& file) {
        TempFile onDisk(file);
        return rig.transfer.start(device, onDisk.path(), rig.progress);
    }

    bool pumpUntilClosed() {
        return rig.pumpUntil([&] { return rig.progress.closes > 0; });
    }

    ScriptedSink messages;
    std::vector<std::chrono::milliseconds> waits;
    // The rig is declared after messages and waits, which it refers to or writes into, so both
    // exist before it is built. Each wait the transfer asks for is recorded in waits.
    TransferRig rig{*environment.backend, messages,
                    [this](std::chrono::milliseconds d) { waits.push_back(d); }};
};

TEST_F(FirmwareTransferTest, Serves2148ByteImageInBlocksOf32AndCompletesOnTheFifthRequest) {
    auto unit = plugUnit(FirmwareBehaviour::Normal);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    const auto file = validFile(100);

    ASSERT_TRUE(start(device, file));
    ASSERT_TRUE(pumpUntilClosed());

    // A 100-byte image goes out as blocks of 32, 32, 32 and 4. The label shows bytes sent, and the
    // bar is sent × 1000 / total, so 32 gives 320. There are five requests: one answering the
    // start report and one after each block, the fifth finding the image sent.
    EXPECT_EQ(rig.progress.labels,
              (std::vector<std::string>{"32 b /100 b", "64 b /100 b", "96 b /100 b", "100 b /100 b"}));
    EXPECT_EQ(rig.progress.bars, (std::vector<int>{320, 640, 960, 1000}));
    EXPECT_EQ(rig.requestsSeen, 5);
    EXPECT_EQ(countOf(messages.texts, kFirmwareSentText), 1u);
    EXPECT_EQ(rig.progress.closes, 1);
    size_t seen = 0;
    const auto blocks = withCode(framesSince(*unit, *device, seen), CMD_UPDATEDATA);
    ASSERT_EQ(blocks.size(), 4u);
    const auto image = imageOf(file);
    // Data starts at frame byte 2, so the last block holds image bytes 96 to 99 in bytes 2 to 5
    // and zeros after them.
    EXPECT_TRUE(std::equal(image.begin() + 96, image.end(), blocks[3].begin() + 2));
    EXPECT_TRUE(std::all_of(blocks[3].begin() + 6, blocks[3].end(), [](uint8_t b) { return b == 0; }))
        << "the last block is zero-filled";
    EXPECT_EQ(unit->firmwareImage(), image);
    EXPECT_TRUE(unit->firmwareComplete());
}

// The window's update after a good transfer: a file that is refused, or not confirmed, neither
// replaces the image held from the good one nor sends anything.
TEST_F(FirmwareTransferTest, RefusedFileLeavesTheLastGoodImageAsItWas) {
    struct RefusedCase {
        const char* name;
        std::vector<uint8_t> file;
        MessageAnswer answer;
        std::string expectedMessage;
    };
    const RefusedCase cases[] = {
        {"shorter than the leading block", truncated(validFile(100), 1000), MessageAnswer::Yes,
         refusalText(5)},
        {"no header", withoutHeader(validFile(300)), MessageAnswer::Yes, refusalText(1)},
        {"wrong length field", withLengthField(validFile(300), 2999), MessageAnswer::Yes, refusalText(2)},
        {"wrong checksum", withByteChanged(validFile(300), 2100), MessageAnswer::Yes, refusalText(3)},
        {"valid but not confirmed", validFile(300, 30), MessageAnswer::No, confirmText(23, 30)},
    };
    auto unit = plugUnit(FirmwareBehaviour::Normal);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    const auto goodFile = validFile(100);
    ASSERT_TRUE(start(device, goodFile));
    ASSERT_TRUE(pumpUntilClosed());
    size_t seen = 0;
    framesSince(*unit, *device, seen);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.texts.clear();
        messages.answer = c.answer;

        EXPECT_FALSE(start(device, c.file));

        EXPECT_EQ(messages.texts, std::vector<std::string>{c.expectedMessage});
        EXPECT_EQ(device->firmwareData, imageOf(goodFile));
        EXPECT_EQ(device->firmwareSendPosition, 100);
        EXPECT_TRUE(framesSince(*unit, *device, seen).empty());
    }
}

TEST_F(FirmwareTransferTest, Transfers64KiBImageThatTheUnitRebuildsExactly) {
    auto unit = plugUnit(FirmwareBehaviour::Normal);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    const auto file = validFile(64 * 1024);

    ASSERT_TRUE(start(device, file));
    ASSERT_TRUE(pumpUntilClosed());

    EXPECT_TRUE(unit->firmwareComplete()) << "length and CRC-32 matched at the unit";
    EXPECT_EQ(unit->firmwareImage(), imageOf(file));
    // 65536 / 32 = 2048 blocks, one label each. The 1024th block brings 32768 bytes, half the
    // image, so bars[1023] is 500.
    ASSERT_EQ(rig.progress.labels.size(), 2048u);
    EXPECT_EQ(rig.progress.labels.front(), "32 b /65536 b");
    EXPECT_EQ(rig.progress.labels.back(), "65536 b /65536 b");
    EXPECT_TRUE(std::is_sorted(rig.progress.bars.begin(), rig.progress.bars.end()));
    EXPECT_EQ(rig.progress.bars.front(), 0) << "32 * 1000 / 65536 rounds down";
    EXPECT_EQ(rig.progress.bars[1023], 500);
    EXPECT_EQ(rig.progress.bars.back(), 1000);
    EXPECT_EQ(countOf(messages.texts, kFirmwareSentText), 1u);
}

TEST_F(FirmwareTransferTest, CancelMidTransferSendsCode34AndShowsNothingMore) {
    auto unit = plugUnit(FirmwareBehaviour::Normal);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    ASSERT_TRUE(start(device, validFile(64 * 1024)));
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.progress.labels.size() >= 3; }));

    rig.transfer.cancel();
    const size_t shown = rig.progress.labels.size();
    ASSERT_TRUE(rig.pumpUntil([&] {
        const auto frames = unit->receivedFrames();
        return !withCode(frames, CMD_UPDATECANCEL).empty();
    }));

    EXPECT_EQ(rig.progress.labels.size(), shown) << "the dialog is gone";
    EXPECT_EQ(rig.progress.closes, 0) << "the dialog closes itself on Cancel";
    EXPECT_EQ(countOf(messages.texts, kFirmwareSentText), 0u);
    EXPECT_FALSE(unit->firmwareComplete());
}

TEST_F(FirmwareTransferTest, VanishedUnitEndsTheDialogWithTheFailureMessage) {
    auto unit = plugUnit(FirmwareBehaviour::Vanish);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    ASSERT_TRUE(start(device, validFile(64 * 1024)));

    ASSERT_TRUE(pumpUntilClosed()) << "the dialog would wait for Cancel forever";

    EXPECT_EQ(countOf(messages.texts, kFirmwareUnitLostText), 1u);
    EXPECT_EQ(countOf(messages.texts, kFirmwareSentText), 0u);
    EXPECT_EQ(rig.progress.closes, 1);
    EXPECT_EQ(std::count(Global::deviceList.begin(), Global::deviceList.end(), device), 0);
    EXPECT_FALSE(rig.transfer.transferring());
}

TEST_F(FirmwareTransferTest, UnitLostWhileTheUserConfirmsStartsNoDialog) {
    auto unit = plugUnit(FirmwareBehaviour::Normal);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    // While the confirmation box is open, the unit goes away and the pump runs until the device
    // leaves Global::deviceList. By the time the box returns, start's unit is lost.
    messages.whileAsking = [&] {
        unit->disconnect();
        EXPECT_TRUE(
            rig.pumpUntil([&] { return Global::deviceList.empty() || Global::deviceList[0] != device; }));
    };

    EXPECT_FALSE(start(device, validFile(100)));

    EXPECT_EQ(messages.texts.back(), kFirmwareUnitLostText);
    EXPECT_FALSE(rig.transfer.transferring());
}

TEST_F(FirmwareTransferTest, SurplusRequestsAfterTheLastBlockBringOneCompletionMessage) {
    auto unit = plugUnit(FirmwareBehaviour::AskTwice);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    const auto file = validFile(100);
    ASSERT_TRUE(start(device, file));

    // One request after the start report, two after each of the first three blocks, one after the last.
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.requestsSeen == 8; }));

    // Only four of the eight requests get a block; the rest come after the image is sent. The
    // completion message and the close must still happen once.
    EXPECT_EQ(countOf(messages.texts, kFirmwareSentText), 1u);
    EXPECT_EQ(rig.progress.closes, 1);
    size_t seen = 0;
    EXPECT_EQ(withCode(framesSince(*unit, *device, seen), CMD_UPDATEDATA).size(), 4u);
    EXPECT_EQ(unit->firmwareImage(), imageOf(file));
}

TEST_F(FirmwareTransferTest, RequestsFromUnitsWithoutATransferAreIgnored) {
    auto updated = plugUnit(FirmwareBehaviour::StopAsking);
    auto other = plugUnit(FirmwareBehaviour::Normal);
    auto updatedDevice = rig.identifiedUnit(0, 23);
    auto otherDevice = rig.identifiedUnit(1, 23);
    ASSERT_TRUE(updatedDevice && otherDevice);
    size_t seenUpdated = 0, seenOther = 0;
    framesSince(*updated, *updatedDevice, seenUpdated);
    framesSince(*other, *otherDevice, seenOther);

    // Requests here are bare code-32 frames sent by hand. The first arrives before any transfer,
    // the second from a unit that is not being updated, and neither may bring a block, a label or
    // a completion.
    updated->sendRaw({CMD_UPDATESTART});
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.requestsSeen == 1; })) << "before any transfer";
    ASSERT_TRUE(start(updatedDevice, validFile(100)));
    other->sendRaw({CMD_UPDATESTART});
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.requestsSeen == 2; })) << "while another unit is updated";

    EXPECT_EQ(withCode(framesSince(*updated, *updatedDevice, seenUpdated), CMD_UPDATEDATA).size(), 0u);
    EXPECT_TRUE(framesSince(*other, *otherDevice, seenOther).empty());
    EXPECT_TRUE(rig.progress.labels.empty());
    EXPECT_EQ(countOf(messages.texts, kFirmwareSentText), 0u);
    EXPECT_TRUE(rig.transfer.transferring());
}

TEST_F(FirmwareTransferTest, StartWithoutAUnitDoesNothing) {
    EXPECT_FALSE(start(nullptr, validFile(100)));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(rig.transfer.transferring());
}

TEST_F(FirmwareTransferTest, PositionPastTheEndCompletesWithoutReadingTheImage) {
    auto unit = plugUnit(FirmwareBehaviour::StopAsking);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    ASSERT_TRUE(start(device, validFile(100)));
    // Position 1100 lies past the 100-byte image, so the next request must end the transfer with
    // no data block sent.
    device->firmwareSendPosition = 100 + 1000;

    unit->sendRaw({CMD_UPDATESTART});
    ASSERT_TRUE(pumpUntilClosed());

    EXPECT_EQ(countOf(messages.texts, kFirmwareSentText), 1u);
    size_t seen = 0;
    EXPECT_TRUE(withCode(framesSince(*unit, *device, seen), CMD_UPDATEDATA).empty());
}

TEST_F(FirmwareTransferTest, BarValueHoldsForImagesOverTwoMegabytes) {
    auto unit = plugUnit(FirmwareBehaviour::StopAsking);
    auto device = rig.identifiedUnit(0, 23);
    ASSERT_TRUE(device);
    ASSERT_TRUE(start(device, validFile(3'000'000)));
    // Sixty-four bytes before the end, the first block brings the position to 2999968. Then
    // 2999968 × 1000 = 2999968000 exceeds a signed 32-bit int's 2147483647, yet the bar must read
    // 999, the product over 3000000 rounded down.
    device->firmwareSendPosition = 3'000'000 - 64;
    // The unit's request after the block waits, so the first block is seen alone however fast
    // the unit answers.
    unit->holdAnswers();

    unit->sendRaw({CMD_UPDATESTART});
    ASSERT_TRUE(rig.pumpUntil([&] { return !rig.progress.bars.empty(); }));

    EXPECT_EQ(rig.progress.labels, std::vector<std::string>{"2999968 b /3000000 b"});
    EXPECT_EQ(rig.progress.bars, std::vector<int>{999});

    unit->releaseAnswers();
    ASSERT_TRUE(pumpUntilClosed());
    EXPECT_EQ(rig.progress.labels,
              (std::vector<std::string>{"2999968 b /3000000 b", "3000000 b /3000000 b"}));
    EXPECT_EQ(rig.progress.bars, (std::vector<int>{999, 1000}));
}

TEST_F(FirmwareTransferTest, UnitsUpToBuild18GetEachAnswer50MsLate) {
    struct BuildCase {
        uint16_t buildNum;
        size_t expectedWaits;
    };
    // A build-18 unit gets a 50 ms wait before each of the five answers of a 100-byte transfer; a
    // build-19 unit gets none.
    const BuildCase cases[] = {{18, 5}, {19, 0}};
    std::vector<std::shared_ptr<SimulatedUnit>> units;
    for (const auto& c : cases) {
        units.push_back(plugUnit(FirmwareBehaviour::Normal, c.buildNum));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].buildNum);
        auto device = rig.identifiedUnit(i, cases[i].buildNum);
        ASSERT_TRUE(device);
        // Waits and progress are reset so each unit's transfer is checked against its own records.
        waits.clear();
        rig.progress = {};

        ASSERT_TRUE(start(device, validFile(100)));
        ASSERT_TRUE(pumpUntilClosed());

        EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(cases[i].expectedWaits, 50ms));
        EXPECT_TRUE(units[i]->firmwareComplete());
    }
}

}  // namespace
