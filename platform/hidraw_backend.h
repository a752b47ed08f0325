#pragma once

#include <libudev.h>

#include <memory>

#include "hid_backend.h"

// Linux HID devices: hidraw nodes found through udev; arrivals from a udev monitor.
class HidrawBackend : public HidBackend {
public:
    HidrawBackend();
    ~HidrawBackend() override;

    std::vector<HidInterfaceInfo> enumerate() override;
    std::unique_ptr<HidHandle> open(const std::string& path) override;
    int arrivalDescriptor() const override;

protected:
    int takeArrivals() override;

private:
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
};
