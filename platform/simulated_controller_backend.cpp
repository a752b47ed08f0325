/*
 * Simulates controllers. SimulatedPad keeps kernel-style key state and writes input_event batches
 * onto a socket shared with the current opening. SimulatedControllerBackend keeps the plugged
 * devices, hands out openings and reports hotplug changes. plug, plugOther and unplug change the
 * device list under the mutex, then announce() folds the change into pending_ and sets the hotplug
 * event; takeHotplug() clears the event and hands the accumulated changes over.
 */
#include "simulated_controller_backend.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <vector>

bool SimulatedPad::sendButtons(std::initializer_list<uint32_t> buttons, int value) {
    std::vector<input_event> events;
    for (const uint32_t button : buttons) {
        // Buttons above the model's count get code 0 and are skipped. The report may then hold
        // only its SYN_REPORT, which send() drops as empty.
        const uint16_t code = button <= model_.buttons ? controllerKeyCode(model_.firstBlockCode, button) : 0;
        if (code != 0) {
            events.push_back(inputEvent(EV_KEY, code, value));
        }
    }
    events.push_back(inputEvent(EV_SYN, SYN_REPORT, 0));
    return send(events);
}

bool SimulatedPad::send(std::span<const input_event> events) {
    // A batch over kControllerReadBatch is refused before any key state changes.
    if (events.size() > kControllerReadBatch) {
        return false;
    }
    std::vector<input_event> delivered;
    size_t reportStart = 0;
    std::lock_guard lock(mutex_);
    for (const auto& event : events) {
        // Key state follows every key event whether or not anyone is connected, so keys() stays
        // right across openings.
        if (event.type == EV_KEY && event.code < KEY_CNT) {
            keys_.set(event.code, event.value != 0);
        }
        const bool reportEnd = event.type == EV_SYN && event.code == SYN_REPORT;
        // Only key and sync events pass, and a SYN_REPORT passes only if something was delivered
        // since the previous one. For example, [EV_ABS, SYN_REPORT, EV_KEY, SYN_REPORT] delivers
        // [EV_KEY, SYN_REPORT].
        if (event.type == EV_KEY ||
            (event.type == EV_SYN && (!reportEnd || delivered.size() > reportStart))) {
            delivered.push_back(event);
        }
        if (reportEnd) {
            reportStart = delivered.size();
        }
    }
    if (!wire_.valid()) {
        return false;
    }
    const auto bytes = std::span<const input_event>(delivered).size_bytes();
    // The whole batch goes as one seqpacket message, without blocking. MSG_NOSIGNAL turns a closed
    // reader into an error instead of SIGPIPE. A short or failed send gives false; an empty batch
    // counts as sent.
    return delivered.empty() || ::send(wire_.get(), delivered.data(), bytes, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                                    static_cast<ssize_t>(bytes);
}

KeyBits SimulatedPad::keys() const {
    std::lock_guard lock(mutex_);
    return keys_;
}

void SimulatedPad::connect(UniqueFd wire) {
    std::lock_guard lock(mutex_);
    wire_ = std::move(wire);
}

void SimulatedPad::disconnect() {
    std::lock_guard lock(mutex_);
    wire_.reset();
}

std::shared_ptr<SimulatedPad> SimulatedControllerBackend::plug(const std::string& path,
                                                               const SimulatedPadModel& model) {
    auto pad = std::make_shared<SimulatedPad>(model);
    InputDeviceInfo info{path, model.vendorId, model.productId, true, "Simulated pad " + path};
    {
        std::lock_guard lock(mutex_);
        devices_.push_back({std::move(info), pad});
    }
    announce([](HotplugChanges& changes) { changes.added = true; });
    return pad;
}

void SimulatedControllerBackend::plugOther(const InputDeviceInfo& info) {
    {
        std::lock_guard lock(mutex_);
        devices_.push_back({info, nullptr});
    }
    announce([](HotplugChanges& changes) { changes.added = true; });
}

void SimulatedControllerBackend::unplug(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& device : devices_) {
            if (device.info.path == path && device.pad) {
                // Closing the pad's end lets the open stream see its wire end, as with a removed
                // device.
                device.pad->disconnect();
            }
        }
        // Every device at the path is removed, pads and other devices alike.
        std::erase_if(devices_, [&](const Device& device) { return device.info.path == path; });
    }
    announce([&](HotplugChanges& changes) { changes.removed.push_back(path); });
}

void SimulatedControllerBackend::announce(const std::function<void(HotplugChanges&)>& change) {
    {
        std::lock_guard lock(mutex_);
        // The change is merged under the lock, so changes between takeHotplug() calls accumulate.
        // The event is set after the lock is released.
        change(pending_);
    }
    hotplug_.set();
}

int SimulatedControllerBackend::openings() const {
    std::lock_guard lock(mutex_);
    return openings_;
}

std::vector<InputDeviceInfo> SimulatedControllerBackend::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<InputDeviceInfo> infos;
    for (const auto& device : devices_) {
        infos.push_back(device.info);
    }
    return infos;
}

void SimulatedControllerBackend::refuseOpen(const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    if (error == 0) {
        refusals_.erase(path);
    } else {
        refusals_[path] = error;
    }
}

ControllerOpenResult SimulatedControllerBackend::open(const InputDeviceInfo& info) {
    std::shared_ptr<SimulatedPad> pad;
    {
        std::lock_guard lock(mutex_);
        // Counts every attempt, including those that fail.
        ++openings_;
        const auto device = std::find_if(devices_.begin(), devices_.end(),
                                         [&](const Device& d) { return d.info.path == info.path; });
        // Devices plugged through plugOther have no pad, so they fail with ENODEV just like an
        // unknown path.
        if (device == devices_.end() || !device->pad) {
            return {nullptr, ENODEV};
        }
        if (const auto refusal = refusals_.find(info.path); refusal != refusals_.end()) {
            return {nullptr, refusal->second};
        }
        pad = device->pad;
    }
    int ends[2];
    // Each opening gets its own pair. Connecting the pad replaces the earlier opening's end, so
    // only the latest opening receives events.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        return {nullptr, errno};
    }
    pad->connect(UniqueFd(ends[1]));
    // The lambda holds the pad by shared_ptr, so the stream can query key state even after the
    // device is unplugged.
    return {std::make_unique<FdControllerStream>(UniqueFd(ends[0]), [pad] { return pad->keys(); }), 0};
}

HotplugChanges SimulatedControllerBackend::takeHotplug() {
    std::lock_guard lock(mutex_);
    // Reset and taken under one lock; a change merged after this sets the event again.
    hotplug_.reset();
    return std::exchange(pending_, {});
}
