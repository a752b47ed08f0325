#include "evdev_controller_backend.h"

#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace {

void addProperties(udev_device* device, DeviceProperties& properties) {
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device)) {
        const char* value = udev_list_entry_get_value(entry);
        properties[udev_list_entry_get_name(entry)] = value ? value : "";
    }
}

// The event node's own properties, with its input parent's for what it lacks (the input id).
DeviceProperties propertiesOf(udev_device* device) {
    DeviceProperties properties;
    if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(device, "input", nullptr)) {
        addProperties(parent, properties);
    }
    addProperties(device, properties);
    return properties;
}

KeyBits readKeyState(int fd) {
    constexpr size_t kBitsPerLong = sizeof(unsigned long) * CHAR_BIT;
    unsigned long words[(KEY_CNT + kBitsPerLong - 1) / kBitsPerLong] = {};
    KeyBits keys;
    if (::ioctl(fd, EVIOCGKEY(sizeof words), words) < 0) {
        return keys;  // a device that is gone fails its next read and leaves the list
    }
    for (size_t code = 0; code < KEY_CNT; ++code) {
        keys.set(code, (words[code / kBitsPerLong] >> (code % kBitsPerLong)) & 1);
    }
    return keys;
}

// Only key events reach this reader: a wheel's axes, which move with every report while
// driving, then never wake the window thread, since the kernel drops a report left empty.
// A kernel without event masks delivers everything, which costs wake-ups but loses nothing.
void deliverKeysOnly(int fd) {
    unsigned long types[1] = {(1UL << EV_SYN) | (1UL << EV_KEY)};
    input_mask mask{EV_SYN, sizeof types, reinterpret_cast<uintptr_t>(types)};
    ::ioctl(fd, EVIOCSMASK, &mask);
}

}  // namespace

std::vector<InputDeviceInfo> EvdevControllerBackend::enumerate() {
    std::vector<InputDeviceInfo> found;
    udev_.forEachDevice("input", "event*", [&](udev_device* device) {
        if (auto info = describeInputDevice(propertiesOf(device))) {
            found.push_back(std::move(*info));
        }
    });
    return found;
}

ControllerOpenResult EvdevControllerBackend::open(const InputDeviceInfo& device) {
    UniqueFd fd(::open(device.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        return {nullptr, errno};
    }
    const int descriptor = fd.get();
    deliverKeysOnly(descriptor);
    return {std::make_unique<FdControllerStream>(std::move(fd),
                                                 [descriptor] { return readKeyState(descriptor); }),
            0};
}

HotplugChanges EvdevControllerBackend::takeHotplug() {
    HotplugChanges changes;
    udev_.receive([&](udev_device* device) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        if (action && std::strcmp(action, "add") == 0) {
            changes.added = true;
        } else if (action && node && std::strcmp(action, "remove") == 0) {
            changes.removed.emplace_back(node);
        }
    });
    return changes;
}
