#include "hid_device.h"

#include <pthread.h>

#include <algorithm>

#include "wait.h"

std::atomic<bool> HidDevice::allThreadsStop{false};

ManualResetEvent& HidDevice::stopEvent() {
    static ManualResetEvent event;
    return event;
}

void HidDevice::stopAllThreads() {
    allThreadsStop = true;
    stopEvent().set();
}

void HidDevice::clearStopSignal() {
    allThreadsStop = false;
    stopEvent().reset();
}

HidDevice::HidDevice(std::unique_ptr<HidHandle> deviceHandle, std::string devicePath)
    : handle_(std::move(deviceHandle)),
      path_(std::move(devicePath)),
      threadEndedFuture_(threadEnded_.get_future().share()),
      thread_(&HidDevice::run, this) {}

HidDevice::~HidDevice() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::shared_ptr<HidDevice> HidDevice::openNewUnit(HidBackend& backend, const List& currentDeviceList) {
    for (const HidInterfaceInfo& info : backend.enumerate()) {
        if (info.vendorId != kPedalVendorId || info.productId != kPedalProductId ||
            info.outputReportLength != kPedalReportLength) {
            continue;
        }
        const bool known = std::any_of(currentDeviceList.begin(), currentDeviceList.end(),
                                       [&](const auto& dev) { return dev->path() == info.path; });
        if (known) {
            continue;
        }
        auto handle = backend.open(info.path);
        if (!handle) {
            continue;
        }
        std::shared_ptr<HidDevice> device(new HidDevice(std::move(handle), info.path));
        device->queueReport(encodeCommand(CMD_COMSTART));
        return device;
    }
    return nullptr;
}

Channel& HidDevice::channel(int index) {
    switch (index) {
        case 1:
            return brakeChannel;
        case 2:
            return throttleChannel;
        default:
            return clutchChannel;
    }
}

void HidDevice::queueReport(std::span<const uint8_t> sendArray) {
    if (sendArray.size() > kMaxPayloadSize) {
        return;
    }
    HidFrame frame{};
    std::copy(sendArray.begin(), sendArray.end(), frame.begin() + 1);
    sendQueue_.enqueue(frame);
    sendQueuedEvent_.set();
}

bool HidDevice::hasReceived() const {
    return !receiveQueue_.empty() || receivedEvent_.isSet();
}

bool HidDevice::takeReceived(std::optional<Payload>& recvBytes) {
    recvBytes = receiveQueue_.tryDequeue();
    return recvBytes.has_value();
}

bool HidDevice::waitForThreadEnd(std::chrono::milliseconds bound) {
    return threadEndedFuture_.wait_for(bound) == std::future_status::ready;
}

bool HidDevice::readAvailableReports() {
    // Reports already waiting are taken back to back, without the loop pause between them.
    for (;;) {
        HidFrame frame;
        switch (handle_->readFrame(frame)) {
            case HidReadStatus::Frame: {
                Payload payload;
                std::copy(frame.begin() + 1, frame.end(), payload.begin());
                receiveQueue_.enqueue(payload);
                // The event is never cleared, so setting it once is enough and saves a system call per
                // report.
                if (!recvSignalled_) {
                    receivedEvent_.set();
                    recvSignalled_ = true;
                }
                break;
            }
            case HidReadStatus::WouldBlock:
                return true;
            case HidReadStatus::Failed:
                return false;
        }
    }
}

void HidDevice::run() {
    pthread_setname_np(pthread_self(), "tunewell-io");
    enum : int { kRead = 0, kSend = 1, kStop = 2 };
    const int waitList[] = {handle_->pollDescriptor(), sendQueuedEvent_.descriptor(),
                            stopEvent().descriptor()};

    while (!allThreadsStop && !hasError) {
        const int signalled = waitForAny(waitList, kWaitTimeout);
        if (signalled == kRead) {
            if (!readAvailableReports()) {
                hasError = true;
            }
        } else if (signalled == kSend) {
            sendQueuedEvent_.reset();
            sendQueuedFrames();
        } else if (signalled == kStop || signalled == kWaitTimedOut) {
            continue;
        } else {
            hasError = true;
        }
        std::this_thread::sleep_for(kLoopPause);
    }

    if (!hasError) {
        HidFrame stopFrame{};
        stopFrame[0] = CMD_STOP;
        handle_->writeFrame(stopFrame, kWriteTimeout);
    }
    handle_.reset();
    threadEnded_.set_value();
}

void HidDevice::sendQueuedFrames() {
    // Frames still queued at the stop signal are never written, so a long queue cannot hold up
    // the program's exit.
    while (!hasError && !allThreadsStop) {
        auto frame = sendQueue_.tryDequeue();
        if (!frame) {
            return;
        }
        if (!handle_->writeFrame(*frame, kWriteTimeout)) {
            hasError = true;
        }
    }
}
