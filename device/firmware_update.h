#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hid_device.h"
#include "message_sink.h"
#include "report_codec.h"

// Firmware file layout: a leading block, then the image, which starts with a 12-byte header.
inline constexpr size_t kFirmwareLeadingBlockSize = 2048;
inline constexpr size_t kFirmwareHeaderSize = 12;
inline constexpr size_t kFirmwareBuildOffset = 2;     // in the image
inline constexpr size_t kFirmwareLengthOffset = 4;    // in the image; length of the whole file
inline constexpr size_t kFirmwareChecksumOffset = 8;  // in the image; CRC-32 of the file with this field 0
inline constexpr uint16_t kLastBuildNeedingBlockDelay = 18;
inline constexpr std::chrono::milliseconds kBlockDelayForOldBuilds{50};
inline constexpr int kProgressBarMaximum = 1000;

inline const std::string kFirmwareSentText =
    "Firmware data has been sent, now the device will restart, and update a oneself!\r\n"
    "Please wait 1 minute for update progress to finish.\r\n"
    "If the device doesn't detect the computer, then reconnect it.";
inline const std::string kFirmwareUnitLostText = "Firmware update failed: the device was disconnected.";

// Firmware files larger than this are refused before they are read. The header's 32-bit length
// field alone would allow 4 GiB, but the unit's flash holds far less than 16 MiB, and at one
// 32-byte block per request (about 14 KiB/s) an image of that size would take 20 minutes.
inline constexpr size_t kMaxFirmwareFileSize = 16 * 1024 * 1024;

// Validates a firmware file, asks the user, and queues the start report; true when the transfer
// was started. Only then does h.firmwareData become the file's image (checksum field 0) and the
// send position 0: a refused file leaves the image of the last good one as it was.
bool announceFirmware(HidDevice& h, std::vector<uint8_t> file, MessageSink& messages);

// What a transfer shows: the progress dialog.
class UpdateProgress {
public:
    virtual ~UpdateProgress() = default;
    virtual void showProgress(const std::string& byteText, int barValue) = 0;  // byteLabel, progressBar
    virtual void closeByProgram() = 0;                                         // closeAllowed, then close
};

// One firmware transfer at a time, owned by the main window: it hands the image out block by
// block as the unit asks, and ends the progress dialog when the unit got everything or left.
class FirmwareTransfer {
public:
    using Wait = std::function<void(std::chrono::milliseconds)>;

    explicit FirmwareTransfer(MessageSink& messages, Wait wait = sleepOnThisThread);

    // Reads the file, validates and announces it; true when the unit now asks for blocks and
    // `progress` shows them. `progress` must stay alive until it is closed. A file that is refused
    // or not confirmed changes nothing: an earlier, cancelled transfer is still served.
    bool start(const std::shared_ptr<HidDevice>& unit, const std::string& path, UpdateProgress& progress);

    // A block request (code 32) from `dev`.
    void serveFirmwareBlock(HidDevice& dev, const Payload& recvBytes);

    // "Cancel": the unit being updated is told to abandon the transfer. Requests it still sends
    // are served, but nothing is shown any more.
    void cancel();

    // Called whenever units leave the list: losing the unit being updated ends the dialog.
    void deviceListChanged(const HidDevice::List& list);

    bool transferring() const { return state_ != State::Idle; }
    // The progress dialog is up: the unit is expected to ask for blocks.
    bool showingProgress() const { return state_ == State::Showing; }

    static void sleepOnThisThread(std::chrono::milliseconds duration);

private:
    enum class State { Idle, Showing, Cancelled };

    void sendNextBlock(HidDevice& dev);
    void finish(const std::string& message);

    MessageSink& messages_;
    Wait wait_;
    State state_ = State::Idle;
    std::weak_ptr<HidDevice> unit_;
    UpdateProgress* progress_ = nullptr;  // set only while State::Showing
};
