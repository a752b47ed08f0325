/*
 * Builds the HID environment from variables. When TUNEWELL_SIMULATE is unset it uses the machine's
 * hidraw devices. Otherwise it uses a simulated backend with the given count of units, which can
 * then be given settings files or made to refuse opening. Each plugged unit takes the next number,
 * which sets both its name and its path.
 */
#include "hid_environment.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "environment_number.h"
#include "hidraw_backend.h"

HidEnvironment HidEnvironment::fromEnvironment() {
    const int units = environmentNumber("TUNEWELL_SIMULATE", 0, 0, 64);
    // Any set value selects simulation; units is used only then.
    if (std::getenv("TUNEWELL_SIMULATE") == nullptr) {
        HidEnvironment environment;
        environment.backend = std::make_shared<HidrawBackend>();
        return environment;
    }
    HidEnvironment environment = simulated(units, environmentNumber("TUNEWELL_SIMULATE_HZ", 1000, 0, 100000));
    // Units that keep their settings in a folder, so that programs started one after another meet
    // the same units.
    if (const char* keptIn = std::getenv("TUNEWELL_SIMULATE_STATE"); keptIn && *keptIn) {
        for (const auto& unit : environment.simulatedUnits) {
            // For example DIR/unit1.settings for the first unit.
            unit->keepSettingsIn(std::string(keptIn) + "/" + unit->name() + ".settings");
        }
    }
    // Units whose node the user may not open, as without the udev rule.
    if (const char* access = std::getenv("TUNEWELL_SIMULATE_ACCESS");
        access && std::string(access) == "denied") {
        // Paths count from 1, as plugSimulatedUnit numbers them, so every simulated unit's path is
        // refused.
        for (size_t number = 1; number <= environment.simulatedUnits.size(); ++number) {
            environment.simulatedBackend->refuseOpen(simulatedPath(number), EACCES);
        }
    }
    return environment;
}

HidEnvironment HidEnvironment::simulated(int units, int valuesPerSecond) {
    HidEnvironment environment;
    environment.simulatedBackend = std::make_shared<SimulatedHidBackend>();
    environment.backend = environment.simulatedBackend;
    for (int i = 0; i < units; ++i) {
        environment.plugSimulatedUnit(valuesPerSecond);
    }
    return environment;
}

std::string HidEnvironment::simulatedPath(size_t number) {
    return "/simulated/korvix/" + std::to_string(number);
}

std::shared_ptr<SimulatedUnit> HidEnvironment::plugSimulatedUnit(int valuesPerSecond) {
    const size_t number = simulatedUnits.size() + 1;
    auto unit = std::make_shared<SimulatedUnit>("unit" + std::to_string(number), valuesPerSecond);
    SimulatedUnit::Identity identity;
    // Serial numbers rise by one per unit from a fixed base, so the units are told apart.
    identity.serialNum = 0x1A2 + static_cast<uint32_t>(number) - 1;
    unit->setIdentity(identity);
    simulatedBackend->plug(unit->interfaceInfo(simulatedPath(number)), unit);
    simulatedUnits.push_back(unit);
    return unit;
}
