#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "hid_backend.h"
#include "manual_reset_event.h"
#include "simulated_hid_wire.h"

// The far end of a simulated HID device. Each open() of the device hands the peer the device's
// end of a fresh wire.
class SimulatedHidPeer {
public:
    virtual ~SimulatedHidPeer() = default;
    virtual void connect(SimulatedHidWire wire) = 0;
};

// Simulated HID devices plugged in by tests, benchmarks and demos.
class SimulatedHidBackend : public HidBackend {
public:
    SimulatedHidBackend() = default;

    // Makes the device visible to enumerate() and announces its arrival.
    void plug(const HidInterfaceInfo& info, std::shared_ptr<SimulatedHidPeer> peer);
    // Takes the device out of enumerate(); the peer decides what happens to open wires.
    void unplug(const std::string& path);
    // Announces an arrival without a new device, as an unrelated device would.
    void announceArrival();
    // Makes every open() of the device fail with `error` (an errno), as a node the user may not
    // open would; 0 lets it open again. Nothing is announced.
    void refuseOpen(const std::string& path, int error);

    std::vector<HidInterfaceInfo> enumerate() override;
    HidOpenResult open(const std::string& path) override;
    int arrivalDescriptor() const override { return arrivals_.descriptor(); }

protected:
    int takeArrivals() override;

private:
    struct Device {
        HidInterfaceInfo info;
        std::shared_ptr<SimulatedHidPeer> peer;
    };

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::map<std::string, int> refusals_;
    int pendingArrivals_ = 0;
    ManualResetEvent arrivals_;
};
