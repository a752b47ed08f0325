#pragma once

#include <libudev.h>

// A udev context and a monitor of one subsystem's device events. Either may be missing where
// udev does not run; then nothing is found and nothing is announced.
class UdevMonitor {
public:
    explicit UdevMonitor(const char* subsystem);
    ~UdevMonitor();
    UdevMonitor(const UdevMonitor&) = delete;
    UdevMonitor& operator=(const UdevMonitor&) = delete;

    int descriptor() const;  // -1 without a monitor

    // Calls visit(device) for every device event waiting; the device is released afterwards.
    template <typename Visit>
    void receive(Visit visit) {
        if (!monitor_) {
            return;
        }
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            visit(device);
            udev_device_unref(device);
        }
    }

    // Calls visit(device) for every present device of the subsystem whose name matches the
    // pattern (nullptr: any name); the device is released afterwards.
    template <typename Visit>
    void forEachDevice(const char* subsystem, const char* sysnamePattern, Visit visit) const {
        udev_enumerate* enumeration = udev_ ? udev_enumerate_new(udev_) : nullptr;
        if (!enumeration) {
            return;
        }
        udev_enumerate_add_match_subsystem(enumeration, subsystem);
        if (sysnamePattern) {
            udev_enumerate_add_match_sysname(enumeration, sysnamePattern);
        }
        udev_enumerate_scan_devices(enumeration);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumeration)) {
            if (udev_device* device = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry))) {
                visit(device);
                udev_device_unref(device);
            }
        }
        udev_enumerate_unref(enumeration);
    }

private:
    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
};
