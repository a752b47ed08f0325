#include "simulated_pad_presser.h"

#include <chrono>

#include "wait.h"

SimulatedPadPresser::SimulatedPadPresser(std::vector<std::shared_ptr<SimulatedPad>> pads,
                                         int reportsPerSecond)
    : pads_(std::move(pads)), thread_([this, reportsPerSecond] { run(reportsPerSecond); }) {}

SimulatedPadPresser::~SimulatedPadPresser() {
    stop_.set();
    thread_.join();
}

void SimulatedPadPresser::run(int reportsPerSecond) {
    using namespace std::chrono;
    const auto period = nanoseconds(1'000'000'000 / std::max(reportsPerSecond, 1));
    const int stop[] = {stop_.descriptor()};
    auto next = steady_clock::now();
    for (uint64_t report = 0;; ++report) {
        for (const auto& pad : pads_) {
            const auto button = static_cast<uint32_t>(report / 2 % pad->model().buttons + 1);
            // A pad nobody reads at the moment drops the report, as a device would.
            report % 2 == 0 ? pad->press({button}) : pad->release({button});
        }
        next += period;
        const auto wait = ceil<milliseconds>(next - steady_clock::now());
        if (waitForAny(stop, std::max(wait, milliseconds(0))) == 0) {
            return;
        }
    }
}
