#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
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

// One pedal unit whose wire takes every frame and never answers, so that the window-thread code
// can be fed reports directly.
class DiscardingBackend : public HidBackend {
public:
    std::vector<HidInterfaceInfo> enumerate() override {
        return {{"/fuzz/unit", kPedalVendorId, kPedalProductId, kPedalReportLength, kPedalReportLength}};
    }
    std::unique_ptr<HidHandle> open(const std::string&) override { return std::make_unique<Handle>(); }
    int arrivalDescriptor() const override { return -1; }

protected:
    int takeArrivals() override { return 0; }

private:
    struct Handle : HidHandle {
        int pollDescriptor() const override { return never_.descriptor(); }
        HidReadStatus readFrame(HidFrame&) override { return HidReadStatus::WouldBlock; }
        bool writeFrame(std::span<const uint8_t>, std::chrono::milliseconds) override { return true; }
        ManualResetEvent never_;
    };
};
