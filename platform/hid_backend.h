#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// One report on the wire: the report id byte followed by the 64-byte payload, both ways.
inline constexpr size_t kHidFrameSize = 65;
using HidFrame = std::array<uint8_t, kHidFrameSize>;

struct HidInterfaceInfo {
    std::string path;
    uint16_t vendorId = 0, productId = 0;
    uint16_t inputReportLength = 0, outputReportLength = 0;  // including the report id byte
};

enum class HidReadStatus { Frame, WouldBlock, Failed };

// An opened HID interface. Used by one I/O thread at a time.
class HidHandle {
public:
    virtual ~HidHandle() = default;
    // Becomes readable when an input report waits, and when the device is gone.
    virtual int pollDescriptor() const = 0;
    // Takes one waiting input report without blocking; short reports are zero-filled.
    virtual HidReadStatus readFrame(HidFrame& frame) = 0;
    // Takes the waiting input reports in order without blocking, at most frames.size(); how many,
    // with `failed` set once the device is gone after them. One readFrame per report unless a
    // handle can take many in one go.
    virtual size_t readFrames(std::span<HidFrame> frames, bool& failed);
    // Writes one frame, report id first; false when it fails or is not taken within the timeout.
    virtual bool writeFrame(std::span<const uint8_t> frame, std::chrono::milliseconds timeout) = 0;
};

// What opening a HID interface gave: the handle, or the errno that refused it.
struct HidOpenResult {
    std::unique_ptr<HidHandle> handle;
    int error = 0;  // ENODEV when the interface is not there (any more)
};

// The HID devices of one platform. Arrivals are announced through a descriptor that the
// window thread watches; processArrivals() then tells every observer, in registration order.
class HidBackend {
public:
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void hidDeviceArrived() = 0;
    };

    virtual ~HidBackend() = default;
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;
    virtual HidOpenResult open(const std::string& path) = 0;
    virtual int arrivalDescriptor() const = 0;  // -1 when arrivals are not seen

    void addObserver(Observer* observer) { observers_.push_back(observer); }
    void removeObserver(Observer* observer) { std::erase(observers_, observer); }
    void processArrivals();

protected:
    // Consumes what the arrival descriptor announced; returns how many devices arrived or changed
    // (a changed device may have become accessible).
    virtual int takeArrivals() = 0;

private:
    std::vector<Observer*> observers_;
};
