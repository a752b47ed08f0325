/*
 * Runs one pedal unit's I/O. The window queues payloads and the unit's own thread writes them.
 * UnitReader calls readAvailable to move what the unit sent into a queue, which the window drains
 * with takeReceived. A shared stop event ends every unit thread, and a shared service event wakes
 * the window on news or failure. The constructor registers the unit with the reader before its
 * thread starts, and that thread removes it as it ends, before releasing the handle.
 */
#include "hid_device.h"

#include <pthread.h>

#include <algorithm>

#include "unit_reader.h"
#include "wait.h"

std::atomic<bool> HidDevice::allThreadsStop{false};
ManualResetEvent& HidDevice::stopEvent() {
    static ManualResetEvent event;
    return event;
}

ManualResetEvent& HidDevice::serviceEvent() {
    static ManualResetEvent event;
    return event;
}

int HidDevice::serviceDescriptor() {
    return serviceEvent().descriptor();
}

void HidDevice::clearServiceRequest() {
    serviceEvent().reset();
}

// The flag goes up first, so a thread the event wakes finds it set at its loop test rather than
// waiting again.
void HidDevice::stopAllThreads() {
    allThreadsStop = true;
    stopEvent().set();
}

// The event is manual-reset; left set, every later wait would return at once.
void HidDevice::clearStopSignal() {
    allThreadsStop = false;
    stopEvent().reset();
}

HidDevice::HidDevice(std::unique_ptr<HidHandle> deviceHandle, std::string devicePath)
    : handle_(std::move(deviceHandle)),
      path_(std::move(devicePath)),
      threadEndedFuture_(threadEnded_.get_future().share()) {
    // Read from before the writing thread starts, which takes the unit out again when it ends.
    UnitReader::instance().add(*this);
    thread_ = std::thread(&HidDevice::run, this);
}

// run ends only on the stop signal or an error, so this join waits for one of them.
HidDevice::~HidDevice() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::shared_ptr<HidDevice> HidDevice::openNewUnit(HidBackend& backend, const List& currentDeviceList,
                                                  std::vector<UnitOpenFailure>* failures) {
    if (failures) {
        failures->clear();
    }
    // The first matching unit not yet in the list that opens is returned, so each call adds at
    // most one unit.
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
        HidOpenResult opened = backend.open(info.path);
        if (!opened.handle) {
            if (failures) {
                failures->push_back({info.path, opened.error});
            }
            continue;
        }
        std::shared_ptr<HidDevice> device(new HidDevice(std::move(opened.handle), info.path));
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
    // Byte 0 stays zero and the payload starts at byte 1, with the rest zero-filled.
    HidFrame frame{};
    std::copy(sendArray.begin(), sendArray.end(), frame.begin() + 1);
    sendQueue_.enqueue(frame);
    sendQueuedEvent_.set();
}

bool HidDevice::hasReceived() const {
    return nextTaken_ < taken_.size() || !receiveQueue_.empty() || receivedEvent_.isSet();
}

bool HidDevice::takeReceived(std::optional<Payload>& recvBytes) {
    // With the local batch used up, everything the reader queued is taken into taken_ in one call.
    if (nextTaken_ == taken_.size()) {
        nextTaken_ = 0;
        receiveQueue_.takeAll(taken_);
    }
    if (nextTaken_ == taken_.size()) {
        recvBytes.reset();
        return false;
    }
    recvBytes = taken_[nextTaken_++];
    return true;
}

bool HidDevice::waitForThreadEnd(std::chrono::milliseconds bound) {
    return threadEndedFuture_.wait_for(bound) == std::future_status::ready;
}

HidDevice::ReadResult HidDevice::readAvailableReports() {
    // Everything waiting is taken back to back, many reports per system call where the handle
    // can.
    ReadResult result = ReadResult::Nothing;
    std::array<HidFrame, kReadBatch> frames;
    std::array<Payload, kReadBatch> payloads;
    for (;;) {
        bool failed = false;
        const size_t taken = handle_->readFrames(frames, failed);
        size_t queued = 0;
        uint32_t repeated = 0;
        for (size_t i = 0; i < taken; ++i) {
            // payloads[queued] is scratch: a repeated values report is dropped by not advancing
            // queued, and the next frame overwrites it. lastValues_ outlives the call, so repeats
            // are caught across batches.
            Payload& payload = payloads[queued];
            std::copy(frames[i].begin() + 1, frames[i].end(), payload.begin());
            if (payload[0] == CMD_VALUES) {
                if (lastValues_ == payload) {
                    ++repeated;
                    continue;
                }
                lastValues_ = payload;
            }
            ++queued;
        }
        repeatedValues_ += repeated;
        // Queued outranks OnlyRepeats, which outranks Nothing, across all passes of the loop.
        if (queued > 0) {
            receiveQueue_.enqueueAll(std::span(payloads.data(), queued));
            receivedEvent_.set();
            result = ReadResult::Queued;
        } else if (taken > 0 && result == ReadResult::Nothing) {
            result = ReadResult::OnlyRepeats;
        }
        // A failure still queues what that pass read before returning Failed.
        if (failed) {
            return ReadResult::Failed;
        }
        // A full batch means more may be waiting, so the handle is read again.
        if (taken < frames.size()) {
            return result;
        }
    }
}

std::chrono::milliseconds HidDevice::untilNextBeat(int beats) {
    // On a beat shared by every unit, so that their batches come in together and one pump pass
    // serves them all.
    const auto period = kBatchPause * beats;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Example: beats 2 gives a 50 ms period; at 1234 ms, 1234/50 is 24, so next is 1250 and the
    // wait is 16 ms. Exactly on a beat, a full period is returned; ceil keeps the wait from ending
    // before the beat.
    const auto next = (now / period + 1) * period;
    return std::chrono::ceil<std::chrono::milliseconds>(next - now);
}

HidDevice::ReadResult HidDevice::readAvailable() {
    const ReadResult result = readAvailableReports();
    if (result == ReadResult::Failed) {
        hasError = true;
        sendQueuedEvent_.set();  // wakes this unit's own thread, which ends
    } else if (result == ReadResult::Queued) {
        serviceEvent().set();
    }
    return result;
}

void HidDevice::run() {
    pthread_setname_np(pthread_self(), "tunewell-io");
    enum : int { kSend = 0, kStop = 1 };
    const int waitList[] = {sendQueuedEvent_.descriptor(), stopEvent().descriptor()};
    while (!allThreadsStop && !hasError) {
        // The list's order matches kSend and kStop; a stop or a timeout just returns to the loop
        // test.
        const int signalled = waitForAny(waitList, kWaitTimeout);
        if (signalled == kSend) {
            // Reset before sending, so a report queued during the send sets the event again and is
            // not stranded.
            sendQueuedEvent_.reset();
            sendQueuedFrames();
            lastSend_ = std::chrono::steady_clock::now();
            UnitReader::instance().wake();  // the answer is taken the moment it comes
        } else if (signalled == kWaitFailed) {
            hasError = true;
        }
    }

    // Leaving the reader before the handle is released keeps it from reading a released handle.
    UnitReader::instance().remove(*this);
    if (hasError) {
        serviceEvent().set();  // the window drops the unit at its next pass
    } else {
        HidFrame stopFrame{};
        stopFrame[0] = CMD_STOP;
        handle_->writeFrame(stopFrame, kWriteTimeout);
    }
    handle_.reset();
    // Last, so waitForThreadEnd reports the end only once the handle is released.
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
