#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "channel.h"

class HidDevice;

// The settings of a unit's three pedals, by pedal index; their readings mean nothing.
struct SettingsSnapshot {
    explicit SettingsSnapshot(HidDevice& unit);
    // Puts the settings into the unit's channels; its readings stay.
    void restoreInto(HidDevice& unit) const;
    bool same(const SettingsSnapshot& other, int pedal) const;
    bool operator==(const SettingsSnapshot& other) const;

    std::array<Channel, 3> pedals;
};

// What each unit keeps over a power cycle: what it sent when it was opened, or what the window
// had when the unit acknowledged a store. Only what its configuration reports carry counts.
class StoredSettings {
public:
    void remember(HidDevice& unit);
    // Forgets units no longer connected.
    void keepOnly(const std::vector<std::shared_ptr<HidDevice>>& units);
    // Whether the window holds settings the unit would lose when powered off.
    bool unstored(HidDevice& unit) const;

private:
    using Reports = std::array<std::vector<uint8_t>, 3>;
    static Reports reportsOf(HidDevice& unit);
    std::unordered_map<const HidDevice*, Reports> stored_;
};
