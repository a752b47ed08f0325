// Four units streaming 1000 values reports per second each and four game pads pressing a button
// 50 times per second each, with the pump and the pads read on the units' 20 ms beat, for a long time
// (default 30 minutes): does memory stay steady, is any report or press lost, and what share of
// a core does the tool take? Run by hand: soak_bench [seconds].
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "hid_environment.h"
#include "quiet_window.h"
#include "simulated_controller_backend.h"
#include "thread_cpu.h"

namespace {

constexpr int kUnits = 4;
constexpr int kValuesPerSecond = 1000;
constexpr int kPads = 4;
constexpr int kPadReportsPerSecond = 100;  // button 1 down, then up

// The window's share of the controllers: which are open, and how many presses they told.
struct PadCounter : ControllerBackend::Observer {
    void controllerOpened(int descriptor) override { open.push_back(descriptor); }
    void controllerClosing(int descriptor) override { std::erase(open, descriptor); }
    void controllerButtonPressed(uint32_t, uint32_t) override { ++presses; }

    std::vector<int> open;
    uint64_t presses = 0;
};

long residentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

struct Totals {
    uint64_t sent = 0, dropped = 0;
};

Totals unitTotals(const HidEnvironment& environment) {
    Totals t;
    for (const auto& unit : environment.simulatedUnits) {
        t.sent += unit->valuesSent();
        t.dropped += unit->valuesDropped();
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1800;
    HidEnvironment environment = HidEnvironment::simulated(kUnits, kValuesPerSecond);
    QuietWindow window;
    CommunicationPump pump(*environment.backend, window, window);
    SimulatedControllerBackend controllers;
    PadCounter padCounter;
    controllers.addObserver(&padCounter);
    std::vector<std::shared_ptr<SimulatedPad>> pads;
    for (int i = 0; i < kPads; ++i) {
        pads.push_back(controllers.plug("/dev/input/event" + std::to_string(30 + i), kSimulatedGamePad));
    }
    controllers.processHotplug();
    const auto pumpPass = [&] {
        pump.pumpOnce();
        for (const int descriptor : std::vector<int>(padCounter.open)) {
            controllers.readController(descriptor);
        }
    };

    // Identification and loading first, so that the measurement holds streaming only.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < settle) {
        pumpPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Global::deviceList.size() != kUnits) {
        std::fprintf(stderr, "only %zu of %d units connected\n", Global::deviceList.size(), kUnits);
        return 1;
    }
    std::atomic<bool> stopPads{false};
    std::atomic<uint64_t> padPressesSent{0};
    std::thread padFeeder([&] {
        pthread_setname_np(pthread_self(), "tunewell-sim");  // the pads' side, not the tool's
        auto next = std::chrono::steady_clock::now();
        for (uint64_t n = 0; !stopPads; ++n) {
            for (const auto& pad : pads) {
                if (n % 2 == 0 ? pad->press({1}) : pad->release({1})) {
                    padPressesSent += n % 2 == 0;
                }
            }
            next += std::chrono::nanoseconds(1'000'000'000 / kPadReportsPerSecond);
            std::this_thread::sleep_until(next);
        }
    });
    const long rssStart = residentKiB();
    long rssPeak = rssStart;
    const double cpuBefore = processCpuSeconds();
    const double simulatedBefore = threadCpuSeconds("tunewell-sim");
    std::printf("%d units x %d Hz and %d pads x %d button reports/s for %ld s; RSS at start %ld KiB\n",
                kUnits, kValuesPerSecond, kPads, kPadReportsPerSecond, seconds, rssStart);

    const auto start = std::chrono::steady_clock::now();
    auto nextReport = start + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds)) {
        // On the beat, as the window serves a stream: just after every unit's batch is read.
        std::this_thread::sleep_for(HidDevice::untilNextBeat() + std::chrono::milliseconds(2));
        pumpPass();
        if (std::chrono::steady_clock::now() >= nextReport) {
            nextReport += std::chrono::minutes(1);
            rssPeak = std::max(rssPeak, residentKiB());
            std::printf("  %4lld s: RSS %ld KiB, %d reports counted\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                                   std::chrono::steady_clock::now() - start)
                                                   .count()),
                        residentKiB(), pump.valuesReportCount);
            std::fflush(stdout);
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double simulated = threadCpuSeconds("tunewell-sim") - simulatedBefore;

    // Stop the streams and take in what is still on its way before counting.
    for (const auto& unit : environment.simulatedUnits) {
        unit->setValuesPerSecond(0);
    }
    stopPads = true;
    padFeeder.join();
    const auto drain = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < drain) {
        pumpPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const long rssEnd = residentKiB();
    const Totals after = unitTotals(environment);
    // Counted from the first report on, so that none is in flight at either end of the count.
    const uint64_t sent = after.sent;
    const auto counted = static_cast<uint64_t>(pump.valuesReportCount);
    std::printf("ran %.0f s\n", wall);
    std::printf("RSS start / peak / end: %ld / %ld / %ld KiB\n", rssStart, std::max(rssPeak, rssEnd), rssEnd);
    std::printf("reports sent %llu, counted %llu, lost %lld, dropped by the units for want of room %llu\n",
                static_cast<unsigned long long>(sent), static_cast<unsigned long long>(counted),
                static_cast<long long>(sent) - static_cast<long long>(counted),
                static_cast<unsigned long long>(after.dropped));
    std::printf("game pad presses sent %llu, told %llu\n",
                static_cast<unsigned long long>(padPressesSent.load()),
                static_cast<unsigned long long>(padCounter.presses));
    std::printf(
        "CPU of a core: tool threads (I/O threads + pump) %.1f %%, with the simulated units %.1f %%\n",
        100.0 * (cpu - simulated) / wall, 100.0 * cpu / wall);

    HidDevice::stopAllThreads();
    Global::reset();
    return sent == counted && after.dropped == 0 && padPressesSent == padCounter.presses ? 0 : 1;
}
