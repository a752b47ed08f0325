#pragma once

#include "controller_backend.h"
#include "udev_monitor.h"

// Linux input event devices found through udev; joysticks and game pads are read through evdev,
// which is open to the logged-in user on a desktop, unlike their raw HID nodes.
class EvdevControllerBackend : public ControllerBackend {
public:
    int hotplugDescriptor() const override { return udev_.descriptor(); }

protected:
    std::vector<InputDeviceInfo> enumerate() override;
    ControllerOpenResult open(const InputDeviceInfo& device) override;
    HotplugChanges takeHotplug() override;

private:
    UdevMonitor udev_{"input"};
};
