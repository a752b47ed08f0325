#pragma once

#include "batch_reader.h"
#include "hid_backend.h"
#include "unique_fd.h"

// Turns what a hidraw-style descriptor reads into a 65-byte frame: a device without numbered
// reports delivers no report id, so a 0 is put in front. Bytes past the frame are dropped,
// missing ones are zero.
HidFrame frameFromRead(std::span<const uint8_t> bytes, bool numberedReports);

// Writes one frame to a non-blocking descriptor, waiting for room until the timeout; false when
// it fails or is not taken in time. A socket whose far end is gone fails the write.
bool writeFrameWithin(int fd, bool isSocket, std::span<const uint8_t> frame,
                      std::chrono::milliseconds timeout);

// A HID interface reached through a non-blocking descriptor that speaks hidraw's framing:
// writes carry the report id first, reads carry it only for numbered reports. Many reports are
// read per system call with the batch reader.
class FdHidHandle : public HidHandle {
public:
    FdHidHandle(UniqueFd fd, bool numberedReports, BatchReader::RingSetup ringSetup = nullptr);

    int pollDescriptor() const override { return fd_.get(); }
    HidReadStatus readFrame(HidFrame& frame) override;
    size_t readFrames(std::span<HidFrame> frames, bool& failed) override;
    bool writeFrame(std::span<const uint8_t> frame, std::chrono::milliseconds timeout) override;

    const BatchReader& batchReader() const { return batchReader_; }

private:
    HidReadStatus readOnce(HidFrame& frame);

    UniqueFd fd_;
    bool numberedReports_;
    bool isSocket_ = false;
    BatchReader batchReader_;
};
