#pragma once

#include <memory>
#include <vector>

#include "hid_backend.h"
#include "simulated_hid_backend.h"
#include "simulated_unit.h"

// The HID devices the program talks to: the machine's own, or, with TUNEWELL_SIMULATE=N,
// N simulated units streaming TUNEWELL_SIMULATE_HZ values reports per second (default 1000).
// With TUNEWELL_SIMULATE_STATE=DIR they keep their settings in DIR, so that programs started
// one after another meet the same units; with TUNEWELL_SIMULATE_ACCESS=denied they refuse to be
// opened, as without the udev rule.
struct HidEnvironment {
    std::shared_ptr<HidBackend> backend;
    std::shared_ptr<SimulatedHidBackend> simulatedBackend;  // set only when simulating
    std::vector<std::shared_ptr<SimulatedUnit>> simulatedUnits;

    static HidEnvironment fromEnvironment();
    static HidEnvironment simulated(int units, int valuesPerSecond);

    // Plugs one more simulated unit in; returns it.
    std::shared_ptr<SimulatedUnit> plugSimulatedUnit(int valuesPerSecond);
    static std::string simulatedPath(size_t number);
};
