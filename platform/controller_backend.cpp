#include "controller_backend.h"

#include <algorithm>
#include <array>
#include <cerrno>

FdControllerStream::FdControllerStream(UniqueFd fd, ControllerEventDecoder::KeyStateReader readKeys)
    : fd_(std::move(fd)), readKeys_(std::move(readKeys)) {}

std::optional<size_t> FdControllerStream::read(std::span<input_event> events) {
    for (;;) {
        const ssize_t n = ::read(fd_.get(), events.data(), events.size_bytes());
        if (n > 0) {
            return static_cast<size_t>(n) / sizeof(input_event);
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return 0;
        }
        return std::nullopt;  // end of stream, or ENODEV once the device is unplugged
    }
}

void ControllerBackend::removeObserver(Observer* observer) {
    std::erase(observers_, observer);
}

void ControllerBackend::findDevices() {
    std::vector<Press> pressed;
    for (auto& info : enumerate()) {
        if (std::any_of(devices_.begin(), devices_.end(),
                        [&](const KnownDevice& known) { return known.info.path == info.path; })) {
            continue;
        }
        std::erase_if(unreadable_, [&](const InputDeviceInfo& refused) { return refused.path == info.path; });
        KnownDevice device{std::move(info), nullptr, nullptr};
        if (device.info.isController) {
            ControllerOpenResult opened = open(device.info);
            if (!opened.stream) {
                if (opened.error == EACCES || opened.error == EPERM) {
                    unreadable_.push_back(device.info);
                }
                continue;
            }
            device.stream = std::move(opened.stream);
            device.decoder = std::make_unique<ControllerEventDecoder>(
                [stream = device.stream.get()] { return stream->keyState(); });
        }
        devices_.push_back(std::move(device));
        const KnownDevice& added = devices_.back();
        if (added.stream) {
            const int descriptor = added.stream->descriptor();
            for (size_t i = 0; i < observers_.size(); ++i) {
                observers_[i]->controllerOpened(descriptor);
            }
            // The keys at opening count as the first report: a reader that takes only key events
            // may see no report until a key moves, and a button held now must fire once.
            forEachButton(added.decoder->take(inputEvent(EV_SYN, SYN_REPORT, 0)), [&](uint32_t button) {
                pressed.push_back({added.info.devPvid(), button});
            });
        }
    }
    tell(pressed);
}

void ControllerBackend::readController(int descriptor) {
    const auto device = std::find_if(devices_.begin(), devices_.end(), [&](const KnownDevice& known) {
        return known.stream && known.stream->descriptor() == descriptor;
    });
    if (device == devices_.end()) {
        return;
    }
    const uint32_t devPvid = device->info.devPvid();
    std::vector<Press> pressed;
    // Bounded, so a device that never pauses cannot hold the thread; what is left wakes it again.
    std::array<input_event, kControllerReadBatch> events;
    bool gone = false;
    for (int batch = 0; batch < 16; ++batch) {
        const auto count = device->stream->read(events);
        if (!count) {
            gone = true;
            break;
        }
        if (*count == 0) {
            break;
        }
        for (size_t i = 0; i < *count; ++i) {
            forEachButton(device->decoder->take(events[i]), [&](uint32_t button) {
                pressed.push_back({devPvid, button});
            });
        }
    }
    if (gone) {
        forget(device);
    }
    tell(pressed);
}

void ControllerBackend::tell(const std::vector<Press>& pressed) {
    // Told only once the list is settled, so an observer may run anything, even a nested read.
    for (const auto& press : pressed) {
        for (size_t i = 0; i < observers_.size(); ++i) {
            observers_[i]->controllerButtonPressed(press.devPvid, press.button);
        }
    }
}

void ControllerBackend::processHotplug() {
    const HotplugChanges changes = takeHotplug();
    for (const auto& path : changes.removed) {
        std::erase_if(unreadable_, [&](const InputDeviceInfo& refused) { return refused.path == path; });
        // Event nodes are numbered afresh, so a path that left may come back as another device.
        const auto device = std::find_if(devices_.begin(), devices_.end(),
                                         [&](const KnownDevice& known) { return known.info.path == path; });
        if (device != devices_.end()) {
            forget(device);
        }
    }
    if (changes.added) {
        findDevices();
    }
}

void ControllerBackend::forget(KnownDevices::iterator device) {
    // Off the list before anyone hears of it; the descriptor closes only after everyone has.
    const std::unique_ptr<ControllerStream> stream = std::move(device->stream);
    devices_.erase(device);
    if (stream) {
        for (size_t i = 0; i < observers_.size(); ++i) {
            observers_[i]->controllerClosing(stream->descriptor());
        }
    }
}

std::vector<InputDeviceInfo> ControllerBackend::knownDevices() const {
    std::vector<InputDeviceInfo> infos;
    for (const auto& device : devices_) {
        infos.push_back(device.info);
    }
    return infos;
}

size_t ControllerBackend::openControllerCount() const {
    return static_cast<size_t>(std::count_if(devices_.begin(), devices_.end(),
                                             [](const KnownDevice& d) { return d.stream != nullptr; }));
}
