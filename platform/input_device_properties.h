#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// One input event device as udev describes it.
struct InputDeviceInfo {
    std::string path;  // the event node, e.g. /dev/input/event7
    uint16_t vendorId = 0, productId = 0;
    bool isController = false;  // a joystick or game pad other than the pedal unit: opened and read
    std::string name = {};      // as the device calls itself, e.g. "Example Racing Wheel"

    // The controller's identity in bindings; two controllers of one model share it.
    uint32_t devPvid() const { return uint32_t{productId} * 65536u + vendorId; }
};

using DeviceProperties = std::map<std::string, std::string, std::less<>>;

// Parses "KEY=value" lines, as udev lists a device's properties; other lines are skipped.
DeviceProperties parseDeviceProperties(std::string_view text);

// Describes an event device from its properties merged with its input parent's (for PRODUCT);
// nullopt when they name no event node.
std::optional<InputDeviceInfo> describeInputDevice(const DeviceProperties& properties);
