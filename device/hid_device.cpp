#include "hid_device.h"

#include <pthread.h>

#include <algorithm>

#include "wait.h"

std::atomic<bool> HidDevice::AllThreadStop{false};

ManualResetEvent& HidDevice::StopEvent() {
    static ManualResetEvent event;
    return event;
}

void HidDevice::StopSignal() {
    AllThreadStop = true;
    StopEvent().set();
}

void HidDevice::ClearStopSignal() {
    AllThreadStop = false;
    StopEvent().reset();
}

HidDevice::HidDevice(std::unique_ptr<HidHandle> DeviceHandle_p, std::string DevPath_p)
    : DeviceHandle(std::move(DeviceHandle_p)),
      DevPath_(std::move(DevPath_p)),
      threadEndedFuture_(threadEnded_.get_future().share()),
      thread(&HidDevice::DeviceCommunicationThread, this) {}

HidDevice::~HidDevice() {
    if (thread.joinable()) {
        thread.join();
    }
}

std::shared_ptr<HidDevice> HidDevice::FindHidDevices(HidBackend& backend, const List& currentDeviceList) {
    for (const HidInterfaceInfo& info : backend.enumerate()) {
        if (info.vendorId != kPedalVendorId || info.productId != kPedalProductId ||
            info.outputReportLength != kPedalReportLength) {
            continue;
        }
        const bool known = std::any_of(currentDeviceList.begin(), currentDeviceList.end(),
                                       [&](const auto& dev) { return dev->DevPath() == info.path; });
        if (known) {
            continue;
        }
        auto handle = backend.open(info.path);
        if (!handle) {
            continue;
        }
        std::shared_ptr<HidDevice> device(new HidDevice(std::move(handle), info.path));
        device->SendData(encodeCommand(CMD_COMSTART));
        return device;
    }
    return nullptr;
}

Channel& HidDevice::channel(int index) {
    switch (index) {
        case 1:
            return BreakChannel;
        case 2:
            return ThrottleChannel;
        default:
            return ClutchChannel;
    }
}

void HidDevice::SendData(std::span<const uint8_t> sendArray) {
    if (sendArray.size() > MESSAGESIZEVALID) {
        return;
    }
    HidFrame frame{};
    std::copy(sendArray.begin(), sendArray.end(), frame.begin() + 1);
    QueueSend.enqueue(frame);
    EventQueueSend.set();
}

bool HidDevice::CheckRecvMessage() const {
    return !QueueRecv.empty() || EventQueueRecv.isSet();
}

bool HidDevice::GetRecvMessage(std::optional<Payload>& recvBytes) {
    recvBytes = QueueRecv.tryDequeue();
    return recvBytes.has_value();
}

bool HidDevice::WaitForThreadEnd(std::chrono::milliseconds bound) {
    return threadEndedFuture_.wait_for(bound) == std::future_status::ready;
}

bool HidDevice::readAvailableReports() {
    // Reports already waiting are taken back to back, without the loop pause between them.
    for (;;) {
        HidFrame frame;
        switch (DeviceHandle->readFrame(frame)) {
            case HidReadStatus::Frame: {
                Payload payload;
                std::copy(frame.begin() + 1, frame.end(), payload.begin());
                QueueRecv.enqueue(payload);
                // The event is never cleared, so setting it once is enough and saves a system call per
                // report.
                if (!recvSignalled_) {
                    EventQueueRecv.set();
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

void HidDevice::DeviceCommunicationThread() {
    pthread_setname_np(pthread_self(), "tunewell-io");
    enum : int { kRead = 0, kSend = 1, kStop = 2 };
    const int waitList[] = {DeviceHandle->pollDescriptor(), EventQueueSend.descriptor(),
                            StopEvent().descriptor()};

    while (!AllThreadStop && !HasError) {
        const int signalled = waitForAny(waitList, kWaitTimeout);
        if (signalled == kRead) {
            if (!readAvailableReports()) {
                HasError = true;
            }
        } else if (signalled == kSend) {
            EventQueueSend.reset();
            DeviceCommunicationSend();
        } else if (signalled == kStop || signalled == kWaitTimedOut) {
            continue;
        } else {
            HasError = true;
        }
        std::this_thread::sleep_for(kLoopPause);
    }

    if (!HasError) {
        HidFrame stopFrame{};
        stopFrame[0] = CMD_STOP;
        DeviceHandle->writeFrame(stopFrame, kWriteTimeout);
    }
    DeviceHandle.reset();
    threadEnded_.set_value();
}

void HidDevice::DeviceCommunicationSend() {
    // Frames still queued at the stop signal are never written, so a long queue cannot hold up
    // the program's exit.
    while (!HasError && !AllThreadStop) {
        auto frame = QueueSend.tryDequeue();
        if (!frame) {
            return;
        }
        if (!DeviceHandle->writeFrame(*frame, kWriteTimeout)) {
            HasError = true;
        }
    }
}
