#pragma once

#include <memory>

#include "hid_backend.h"
#include "udev_monitor.h"

// Linux HID devices: hidraw nodes found through udev; arrivals from a udev monitor.
class HidrawBackend : public HidBackend {
public:
    std::vector<HidInterfaceInfo> enumerate() override;
    HidOpenResult open(const std::string& path) override;
    int arrivalDescriptor() const override;

protected:
    int takeArrivals() override;

private:
    UdevMonitor udev_{"hidraw"};
};
