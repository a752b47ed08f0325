#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "unique_fd.h"

// An input device made through /dev/uinput, as a game pad, a wheel, a keyboard or a mouse would
// appear to the kernel; udev then describes it as it describes a real one.
class UinputDevice {
public:
    struct Description {
        std::string name;
        uint16_t vendor = 0, product = 0;
        std::vector<uint16_t> keys;
        std::vector<uint16_t> absoluteAxes;
        std::vector<uint16_t> relativeAxes;
    };

    // Creates the device; fails the calling test when /dev/uinput cannot be used.
    explicit UinputDevice(const Description& description);
    ~UinputDevice();  // unplugs
    UinputDevice(const UinputDevice&) = delete;
    UinputDevice& operator=(const UinputDevice&) = delete;

    void unplug();
    // The event node the kernel made, e.g. /dev/input/event5; empty once unplugged.
    const std::string& eventNode() const { return eventNode_; }

    void emit(uint16_t type, uint16_t code, int32_t value);
    void sync() { emit(EV_SYN_TYPE, 0, 0); }
    // One report: a key going down or up.
    void key(uint16_t code, bool down);
    // One report: an axis moving.
    void axis(uint16_t code, int32_t value);

private:
    static constexpr uint16_t EV_SYN_TYPE = 0;
    UniqueFd fd_;
    std::string eventNode_;
};
