/*
 * Validates a firmware file and starts its transfer, then serves the image block by block as the
 * unit asks. announceFirmware checks the file's size, header mark, length field and checksum,
 * strips the leading block, and queues the start report with the image's size and CRC.
 * FirmwareTransfer is in one of three states: Idle, Showing, or Cancelled. Each block request
 * advances the unit's firmwareSendPosition, and the first request after the last block ends the
 * dialog. Losing the unit from the list also ends it.
 */
#include "firmware_update.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <span>
#include <thread>
#include <utility>

#include "crc32.h"
#include "little_endian.h"
#include "regular_file.h"

namespace {

bool refuseFirmwareFile(MessageSink& messages, int errorCode) {
    messages.showMessage("Not valid Firmware file, error code: " + std::to_string(errorCode));
    return false;
}

}  // namespace

bool announceFirmware(HidDevice& h, std::vector<uint8_t> file, MessageSink& messages) {
    // Error codes: 5 when the file is shorter than the leading block, 1 for a missing header, 2
    // for a wrong length, 3 for a wrong checksum.
    if (file.size() < kFirmwareLeadingBlockSize) {
        return refuseFirmwareFile(messages, 5);
    }
    // A file that ends inside the header has no header, whatever its first bytes are.
    const std::span<const uint8_t> image = std::span(file).subspan(kFirmwareLeadingBlockSize);
    if (image.size() < kFirmwareHeaderSize || image[0] != 'P' || image[1] != 'p') {
        return refuseFirmwareFile(messages, 1);
    }
    const auto fileBuildNum = readLE16(image, kFirmwareBuildOffset);
    const uint32_t lengthField = readLE32(image, kFirmwareLengthOffset);
    const uint32_t storedChecksum = readLE32(image, kFirmwareChecksumOffset);
    // firmwareSendPosition counts the bytes sent in a signed 32-bit field, so a longer image cannot be sent.
    if (lengthField != file.size() ||
        image.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return refuseFirmwareFile(messages, 2);
    }
    // The stored checksum covers the file with its own field zeroed. `file` is a by-value copy, so
    // the caller's bytes stay as they were, and the zeroed field stays in the image that is sent.
    std::fill_n(file.begin() + kFirmwareLeadingBlockSize + kFirmwareChecksumOffset, 4, uint8_t{0});
    if (crc32Of(file) != storedChecksum) {
        return refuseFirmwareFile(messages, 3);
    }
    file.erase(file.begin(), file.begin() + kFirmwareLeadingBlockSize);
    // Computed over the image alone, still with the zeroed field; the start report carries this
    // value, not the stored one.
    const uint32_t imageChecksum = crc32Of(file);

    const MessageAnswer answer = messages.showMessage(
        "Are you sure you want to update?\r\nDevice current BuildNum: " + std::to_string(h.buildNumber) +
            "\r\nFile BuildNum: " + std::to_string(fileBuildNum),
        "Update comfirm!", MessageButtons::YesNo);
    // Any answer but Yes, including closing the box, returns before the unit is touched.
    if (answer != MessageAnswer::Yes) {
        return false;
    }
    h.queueReport(encodeUpdateStart(static_cast<uint32_t>(file.size()), imageChecksum));
    // Assigned only after the user confirmed, so a refused file leaves the unit's previous image
    // in place.
    h.firmwareData = std::move(file);
    h.firmwareSendPosition = 0;
    return true;
}

FirmwareTransfer::FirmwareTransfer(MessageSink& messages, Wait wait)
    : messages_(messages), wait_(std::move(wait)) {}

void FirmwareTransfer::sleepOnThisThread(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

bool FirmwareTransfer::start(const std::shared_ptr<HidDevice>& unit, const std::string& path,
                             UpdateProgress& progress) {
    if (!unit) {
        return false;
    }
    try {
        FileContents file = readRegularFile(path, kMaxFirmwareFileSize);
        if (!file.ok()) {
            messages_.showMessage(file.errorText);
            return false;
        }
        if (!announceFirmware(*unit, std::move(file.bytes), messages_)) {
            return false;
        }
    } catch (const std::exception& failure) {
        messages_.showMessage(failure.what());
        return false;
    }
    // A new transfer replaces whatever an earlier, cancelled one left running.
    state_ = State::Idle;
    progress_ = nullptr;
    unit_.reset();
    // The confirmation box let the pump run; a unit that failed meanwhile will never ask.
    if (unit->hasError) {
        messages_.showMessage(kFirmwareUnitLostText);
        return false;
    }
    unit_ = unit;
    progress_ = &progress;
    state_ = State::Showing;
    return true;
}

void FirmwareTransfer::serveFirmwareBlock(HidDevice& dev, const Payload& /*recvBytes*/) {
    // Requests from other units are ignored. A Cancelled transfer is still served, because only
    // Idle stops it.
    if (state_ == State::Idle || unit_.lock().get() != &dev) {
        return;
    }
    // Old builds get a pause before every block. The default wait blocks the calling thread.
    if (dev.buildNumber <= kLastBuildNeedingBlockDelay) {
        wait_(kBlockDelayForOldBuilds);
    }
    // The dialog closes on the request that follows the last block, not when the last block is
    // queued.
    if (dev.firmwareSendPosition < 0 ||
        static_cast<size_t>(dev.firmwareSendPosition) >= dev.firmwareData.size()) {
        finish(kFirmwareSentText);
        return;
    }
    sendNextBlock(dev);
}

void FirmwareTransfer::sendNextBlock(HidDevice& dev) {
    const size_t total = dev.firmwareData.size();
    const auto position = static_cast<size_t>(dev.firmwareSendPosition);
    const std::vector<uint8_t> block = encodeUpdateData(dev.firmwareData, position);
    // min keeps the last block inside the image: a 100-byte image sent in 32-byte blocks moves 0 →
    // 32 → 64 → 96 → 100.
    const size_t sent = position + std::min(kFirmwareBlockSize, total - position);
    dev.firmwareSendPosition = static_cast<int32_t>(sent);
    if (progress_) {
        // Multiplied in 64 bits before dividing: 96 of 100 bytes gives 960. The total is never 0,
        // because the image holds at least its 12-byte header.
        const auto barValue = static_cast<int>(static_cast<uint64_t>(sent) * kProgressBarMaximum / total);
        progress_->showProgress(std::to_string(sent) + " b /" + std::to_string(total) + " b", barValue);
    }
    dev.queueReport(block);
}

void FirmwareTransfer::cancel() {
    // Only a shown transfer can be cancelled. unit_ is kept, so its further requests are still
    // answered.
    if (state_ != State::Showing) {
        return;
    }
    state_ = State::Cancelled;
    progress_ = nullptr;
    if (const auto unit = unit_.lock(); unit && !unit->hasError) {
        unit->queueReport(encodeCommand(CMD_UPDATECANCEL));
    }
}

void FirmwareTransfer::deviceListChanged(const HidDevice::List& list) {
    if (state_ == State::Idle) {
        return;
    }
    const auto unit = unit_.lock();
    // Only the loss of the unit being updated matters here; other units leaving change nothing.
    if (unit && std::find(list.begin(), list.end(), unit) != list.end()) {
        return;
    }
    if (state_ == State::Showing) {
        finish(kFirmwareUnitLostText);
    } else {
        state_ = State::Idle;  // the user cancelled already; nothing more to say
    }
}

void FirmwareTransfer::finish(const std::string& message) {
    // Idle before the box: its nested event loop may deliver more requests or list changes.
    UpdateProgress* const progress = std::exchange(progress_, nullptr);
    state_ = State::Idle;
    unit_.reset();
    messages_.showMessage(message);
    // The dialog is closed only after the message box is dismissed, so it stays up behind the box.
    if (progress) {
        progress->closeByProgram();
    }
}
