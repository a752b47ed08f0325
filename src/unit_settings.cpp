/*
 * Snapshots and compares the settings of a unit's three channels, and remembers per unit the
 * encoded configuration reports that tell whether its settings are stored. SettingsSnapshot copies
 * channels 0 to 2 and writes each back by its own index; StoredSettings compares freshly encoded
 * reports with the remembered ones.
 */
#include "unit_settings.h"

#include <algorithm>

#include "hid_device.h"
#include "report_codec.h"

SettingsSnapshot::SettingsSnapshot(HidDevice& unit)
    : pedals{unit.channel(0), unit.channel(1), unit.channel(2)} {}

void SettingsSnapshot::restoreInto(HidDevice& unit) const {
    for (const Channel& pedal : pedals) {
        // Each pedal goes back to the channel its own index names, not to its position in the
        // array.
        unit.channel(pedal.index()).takeSettings(pedal);
    }
}

bool SettingsSnapshot::same(const SettingsSnapshot& other, int pedal) const {
    // A pedal outside 0 to 2 throws std::out_of_range.
    return pedals.at(static_cast<size_t>(pedal)).sameSettings(other.pedals.at(static_cast<size_t>(pedal)));
}

bool SettingsSnapshot::operator==(const SettingsSnapshot& other) const {
    return same(other, 0) && same(other, 1) && same(other, 2);
}

StoredSettings::Reports StoredSettings::reportsOf(HidDevice& unit) {
    return {encodeConfig(unit.channel(0)), encodeConfig(unit.channel(1)), encodeConfig(unit.channel(2))};
}

void StoredSettings::remember(HidDevice& unit) {
    // Replaces whatever was remembered for the unit before.
    stored_[&unit] = reportsOf(unit);
}

void StoredSettings::keepOnly(const std::vector<std::shared_ptr<HidDevice>>& units) {
    std::erase_if(stored_, [&units](const auto& entry) {
        return std::none_of(units.begin(), units.end(), [&entry](const std::shared_ptr<HidDevice>& unit) {
            return unit.get() == entry.first;
        });
    });
}

bool StoredSettings::unstored(HidDevice& unit) const {
    const auto stored = stored_.find(&unit);
    // A unit never remembered counts as stored.
    return stored != stored_.end() && stored->second != reportsOf(unit);
}
