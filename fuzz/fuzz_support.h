#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "hid_backend.h"
#include "hid_device.h"
#include "manual_reset_event.h"
#include "message_sink.h"

// Answers every question with Yes, so that each input goes as far as it can.
struct AgreeingMessages : MessageSink {
    MessageAnswer showMessage(const std::string&, const std::string&, MessageButtons buttons) override {
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

// The input as a file the loaders open by name, kept in memory.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        for (size_t written = 0; written < size;) {
            const ssize_t n = ::write(fd_, data + written, size - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<size_t>(n);
        }
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

// The frames a unit was written, in order, as its I/O thread writes them.
class SentFrames {
public:
    void add(std::span<const uint8_t> frame) {
        const std::lock_guard lock(mutex_);
        frames_.emplace_back(frame.begin(), frame.end());
        added_.notify_all();
    }

    // The frames written from the `from`th on, up to the first whose report code is `marker`,
    // which the caller queued last; stops the run when it does not come within seconds.
    std::vector<std::vector<uint8_t>> upToMarker(size_t from, uint8_t marker) {
        std::unique_lock lock(mutex_);
        const auto markerAt = [&] {
            for (size_t i = from; i < frames_.size(); ++i) {
                if (frames_[i].size() > 1 && frames_[i][1] == marker) {
                    return i;
                }
            }
            return frames_.size();
        };
        const bool arrived =
            added_.wait_for(lock, std::chrono::seconds(10), [&] { return markerAt() < frames_.size(); });
        expect(arrived, "the unit's I/O thread writes what was queued");
        return {frames_.begin() + static_cast<std::ptrdiff_t>(from),
                frames_.begin() + static_cast<std::ptrdiff_t>(markerAt())};
    }

    size_t size() {
        const std::lock_guard lock(mutex_);
        return frames_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::vector<uint8_t>> frames_;
};

// One pedal unit whose wire takes every frame (into `sent`, when given) and never answers, so
// that the window-thread code can be fed reports directly.
class DiscardingBackend : public HidBackend {
public:
    explicit DiscardingBackend(SentFrames* sent = nullptr) : sent_(sent) {}

    std::vector<HidInterfaceInfo> enumerate() override {
        return {{"/fuzz/unit", kPedalVendorId, kPedalProductId, kPedalReportLength, kPedalReportLength}};
    }
    HidOpenResult open(const std::string&) override { return {std::make_unique<Handle>(sent_), 0}; }
    int arrivalDescriptor() const override { return -1; }

protected:
    int takeArrivals() override { return 0; }

private:
    struct Handle : HidHandle {
        explicit Handle(SentFrames* sent) : sent_(sent) {}
        int pollDescriptor() const override { return never_.descriptor(); }
        HidReadStatus readFrame(HidFrame&) override { return HidReadStatus::WouldBlock; }
        bool writeFrame(std::span<const uint8_t> frame, std::chrono::milliseconds) override {
            if (sent_) {
                sent_->add(frame);
            }
            return true;
        }
        SentFrames* sent_;
        ManualResetEvent never_;
    };

    SentFrames* sent_;
};
