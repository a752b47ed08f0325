#pragma once

#include <memory>
#include <vector>

#include "controller_backend.h"
#include "simulated_controller_backend.h"

// The input devices the program reads controllers from: the machine's own, or, with
// TUNEWELL_SIMULATE_PADS=N, N simulated game pads and nothing else.
struct ControllerEnvironment {
    std::shared_ptr<ControllerBackend> backend;
    std::shared_ptr<SimulatedControllerBackend> simulatedBackend;  // set only when simulating
    std::vector<std::shared_ptr<SimulatedPad>> simulatedPads;

    static ControllerEnvironment fromEnvironment();
    static ControllerEnvironment simulated(int pads);
};
