#include "controller_environment.h"

#include <cstdlib>
#include <string>

#include "environment_number.h"
#include "evdev_controller_backend.h"

ControllerEnvironment ControllerEnvironment::fromEnvironment() {
    if (std::getenv("TUNEWELL_SIMULATE_PADS") == nullptr) {
        return {std::make_shared<EvdevControllerBackend>(), nullptr, {}};
    }
    return simulated(environmentNumber("TUNEWELL_SIMULATE_PADS", 0, 0, 64));
}

ControllerEnvironment ControllerEnvironment::simulated(int pads) {
    ControllerEnvironment environment;
    environment.simulatedBackend = std::make_shared<SimulatedControllerBackend>();
    environment.backend = environment.simulatedBackend;
    for (int i = 0; i < pads; ++i) {
        environment.simulatedPads.push_back(
            environment.simulatedBackend->plug("/simulated/pad/" + std::to_string(i + 1),
                                               kSimulatedPadModels[i % std::size(kSimulatedPadModels)]));
    }
    return environment;
}
