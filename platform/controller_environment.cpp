/*
 * Builds the controller setup from the process environment: the evdev backend normally, or a
 * simulated backend with numbered pads and an optional presser once TUNEWELL_SIMULATE_PADS is
 * present.
 */
#include "controller_environment.h"

#include <cstdlib>
#include <string>

#include "environment_number.h"
#include "evdev_controller_backend.h"

ControllerEnvironment ControllerEnvironment::fromEnvironment() {
    if (std::getenv("TUNEWELL_SIMULATE_PADS") == nullptr) {
        ControllerEnvironment environment;
        environment.backend = std::make_shared<EvdevControllerBackend>();
        return environment;
    }
    // A present but non-numeric count gives no pads, and a missing or non-numeric rate gives idle
    // pads; counts clamp to 0–64, rates to 0–1000.
    return simulated(environmentNumber("TUNEWELL_SIMULATE_PADS", 0, 0, 64),
                     environmentNumber("TUNEWELL_SIMULATE_PADS_HZ", 0, 0, 1000));
}

ControllerEnvironment ControllerEnvironment::simulated(int pads, int reportsPerSecond) {
    ControllerEnvironment environment;
    environment.simulatedBackend = std::make_shared<SimulatedControllerBackend>();
    environment.backend = environment.simulatedBackend;
    for (int i = 0; i < pads; ++i) {
        // Models repeat in turn once the pads outnumber them.
        environment.simulatedPads.push_back(
            environment.simulatedBackend->plug("/simulated/pad/" + std::to_string(i + 1),
                                               kSimulatedPadModels[i % std::size(kSimulatedPadModels)]));
    }
    // No presser when either number is zero, so the pads stay idle.
    if (reportsPerSecond > 0 && pads > 0) {
        environment.presser =
            std::make_shared<SimulatedPadPresser>(environment.simulatedPads, reportsPerSecond);
    }
    return environment;
}
