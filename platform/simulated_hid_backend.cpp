/*
 * Keeps a list of simulated HID interfaces, each with a peer that gets the device end of a fresh
 * wire on every open(). Arrivals are counted in pendingArrivals_ and signalled through arrivals_,
 * which takeArrivals() clears while handing the count over.
 */
#include "simulated_hid_backend.h"

#include <algorithm>
#include <cerrno>

void SimulatedHidBackend::plug(const HidInterfaceInfo& info, std::shared_ptr<SimulatedHidPeer> peer) {
    {
        std::lock_guard lock(mutex_);
        devices_.push_back({info, std::move(peer)});
    }
    announceArrival();
}

void SimulatedHidBackend::unplug(const std::string& path) {
    // Only the list changes: no arrival is counted, and wires already given to the peer are left
    // to it.
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [&](const Device& d) { return d.info.path == path; });
}

void SimulatedHidBackend::announceArrival() {
    {
        std::lock_guard lock(mutex_);
        ++pendingArrivals_;
    }
    arrivals_.set();
}

std::vector<HidInterfaceInfo> SimulatedHidBackend::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<HidInterfaceInfo> infos;
    for (const auto& d : devices_) {
        infos.push_back(d.info);
    }
    return infos;
}

void SimulatedHidBackend::refuseOpen(const std::string& path, int error) {
    std::lock_guard lock(mutex_);
    if (error == 0) {
        refusals_.erase(path);
    } else {
        refusals_[path] = error;
    }
}

HidOpenResult SimulatedHidBackend::open(const std::string& path) {
    std::shared_ptr<SimulatedHidPeer> peer;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(devices_.begin(), devices_.end(),
                               [&](const Device& d) { return d.info.path == path; });
        // Checked before refusals, so a missing path gives ENODEV even when a refusal is still
        // recorded.
        if (it == devices_.end()) {
            return {nullptr, ENODEV};
        }
        if (const auto refusal = refusals_.find(path); refusal != refusals_.end()) {
            return {nullptr, refusal->second};
        }
        peer = it->peer;
    }
    // The wire is made and handed to the peer outside the lock.
    SimulatedHidLink link = makeSimulatedHidLink();
    if (!link.host) {
        return {nullptr, link.error};
    }
    peer->connect(std::move(link.device));
    return {std::move(link.host), 0};
}

int SimulatedHidBackend::takeArrivals() {
    std::lock_guard lock(mutex_);
    arrivals_.reset();
    // Hands over the arrivals since the last take and restarts the count at zero.
    return std::exchange(pendingArrivals_, 0);
}
