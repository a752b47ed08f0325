/*
 * Creates a virtual input device through /dev/uinput from a Description, finds the event node the
 * kernel made for it and feeds it events until it is unplugged. The constructor enables each event
 * type and code, sets up the absolute axes, then names and creates the device. Only after creation
 * does the sysfs lookup for the event node make sense. Failures are reported to the running test
 * rather than thrown, and a failed open or setup leaves the object without a descriptor.
 */
#include "uinput_device.h"

#include <fcntl.h>
#include <linux/uinput.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

UinputDevice::UinputDevice(const Description& description)
    : fd_(::open("/dev/uinput", O_WRONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (!fd_.valid()) {
        ADD_FAILURE() << "/dev/uinput cannot be opened: " << std::strerror(errno);
        return;
    }
    const int fd = fd_.get();
    bool ok = true;
    // Once one ioctl fails, the later calls are skipped, so errno in the failure message still
    // belongs to the first refusal.
    auto enable = [&](unsigned long request, int value) { ok = ok && ::ioctl(fd, request, value) == 0; };
    if (!description.keys.empty()) {
        enable(UI_SET_EVBIT, EV_KEY);
        for (uint16_t key : description.keys) {
            enable(UI_SET_KEYBIT, key);
        }
    }
    if (!description.relativeAxes.empty()) {
        enable(UI_SET_EVBIT, EV_REL);
        for (uint16_t axis : description.relativeAxes) {
            enable(UI_SET_RELBIT, axis);
        }
    }
    if (!description.absoluteAxes.empty()) {
        enable(UI_SET_EVBIT, EV_ABS);
        for (uint16_t axis : description.absoluteAxes) {
            enable(UI_SET_ABSBIT, axis);
            uinput_abs_setup abs{};
            abs.code = axis;
            abs.absinfo.minimum = 0;
            // Every absolute axis gets the range 0 to 1023.
            abs.absinfo.maximum = 1023;
            ok = ok && ::ioctl(fd, UI_ABS_SETUP, &abs) == 0;
        }
    }
    uinput_setup setup{};
    setup.id = {BUS_USB, description.vendor, description.product, 1};
    std::snprintf(setup.name, sizeof setup.name, "%s", description.name.c_str());
    // Setup and creation come after all capability bits, since a uinput device's capabilities are
    // fixed once UI_DEV_CREATE succeeds.
    ok = ok && ::ioctl(fd, UI_DEV_SETUP, &setup) == 0 && ::ioctl(fd, UI_DEV_CREATE) == 0;
    if (!ok) {
        ADD_FAILURE() << "uinput refused " << description.name << ": " << std::strerror(errno);
        fd_.reset();
        return;
    }
    char sysname[64] = {};
    if (::ioctl(fd, UI_GET_SYSNAME(sizeof sysname), sysname) >= 0) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(
                 std::filesystem::path("/sys/devices/virtual/input") / sysname, error)) {
            const std::string name = entry.path().filename();
            if (name.starts_with("event")) {
                eventNode_ = "/dev/input/" + name;
            }
        }
    }
    if (eventNode_.empty()) {
        ADD_FAILURE() << description.name << " got no event node";
    }
}

UinputDevice::~UinputDevice() {
    unplug();
}

void UinputDevice::unplug() {
    // Destroying only while the descriptor is valid makes a second unplug, such as the
    // destructor's after an explicit one, do nothing.
    if (fd_.valid()) {
        ::ioctl(fd_.get(), UI_DEV_DESTROY);
        fd_.reset();
    }
    eventNode_.clear();
}

void UinputDevice::emit(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    if (::write(fd_.get(), &event, sizeof event) != static_cast<ssize_t>(sizeof event)) {
        ADD_FAILURE() << "uinput refused an event: " << std::strerror(errno);
    }
}

void UinputDevice::key(uint16_t code, bool down) {
    emit(EV_KEY, code, down ? 1 : 0);
    sync();
}

void UinputDevice::axis(uint16_t code, int32_t value) {
    emit(EV_ABS, code, value);
    sync();
}
