#pragma once

#include <memory>
#include <vector>

#include "controller_backend.h"
#include "simulated_controller_backend.h"
#include "simulated_pad_presser.h"

// The input devices the program reads controllers from: the machine's own, or, with
// TUNEWELL_SIMULATE_PADS=N, N simulated game pads and nothing else. With
// TUNEWELL_SIMULATE_PADS_HZ=R each pad sends R reports per second, pressing and releasing its
// buttons in turn; without it the pads are idle.
struct ControllerEnvironment {
    std::shared_ptr<ControllerBackend> backend;
    std::shared_ptr<SimulatedControllerBackend> simulatedBackend;  // set only when simulating
    std::vector<std::shared_ptr<SimulatedPad>> simulatedPads;
    std::shared_ptr<SimulatedPadPresser> presser;  // set only when simulated pads press by themselves

    static ControllerEnvironment fromEnvironment();
    static ControllerEnvironment simulated(int pads, int reportsPerSecond = 0);
};
