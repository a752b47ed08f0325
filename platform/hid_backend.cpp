#include "hid_backend.h"

size_t HidHandle::readFrames(std::span<HidFrame> frames, bool& failed) {
    failed = false;
    for (size_t taken = 0; taken < frames.size(); ++taken) {
        switch (readFrame(frames[taken])) {
            case HidReadStatus::Frame:
                break;
            case HidReadStatus::WouldBlock:
                return taken;
            case HidReadStatus::Failed:
                failed = true;
                return taken;
        }
    }
    return frames.size();
}

void HidBackend::processArrivals() {
    for (int arrivals = takeArrivals(); arrivals > 0; --arrivals) {
        for (Observer* observer : observers_) {
            observer->hidDeviceArrived();
        }
    }
}
