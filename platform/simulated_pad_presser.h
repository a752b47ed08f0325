#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "manual_reset_event.h"
#include "simulated_controller_backend.h"

// Presses and releases the buttons of simulated pads in turn, from its own thread, until it is
// destroyed: each pad sends `reportsPerSecond` reports, so every button comes round again.
class SimulatedPadPresser {
public:
    SimulatedPadPresser(std::vector<std::shared_ptr<SimulatedPad>> pads, int reportsPerSecond);
    ~SimulatedPadPresser();
    SimulatedPadPresser(const SimulatedPadPresser&) = delete;
    SimulatedPadPresser& operator=(const SimulatedPadPresser&) = delete;

private:
    void run(int reportsPerSecond);

    std::vector<std::shared_ptr<SimulatedPad>> pads_;
    ManualResetEvent stop_;
    std::thread thread_;
};
