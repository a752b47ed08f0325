/*
 * Measures a CommunicationPump fed by simulated HID units: one benchmark times pump passes and CPU
 * share while four units stream, the other times shutdown of the I/O threads. Each iteration
 * clears the stop signal and Global state, builds a simulated HidEnvironment and hands its backend
 * to a pump whose window and message sink are one QuietWindow. Two pumpOnce calls with a sleep
 * between them let the units come up before anything is counted. Each iteration ends with
 * stopAllThreads then Global::reset, so no I/O thread outlives its environment.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "communication_pump.h"
#include "hid_environment.h"
#include "quiet_window.h"
#include "thread_cpu.h"

namespace {

// Four units streaming 1000 values reports per second each while the pump runs every 10 ms.
void BM_PumpWithFourStreamingUnits(benchmark::State& state) {
    const auto duration = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        // Cleared before the environment is built, so that state left by an earlier iteration does
        // not reach the new units.
        HidDevice::clearStopSignal();
        Global::reset();
        HidEnvironment environment = HidEnvironment::simulated(4, 1000);
        QuietWindow window;
        CommunicationPump pump(*environment.backend, window, window);
        pump.pumpOnce();
        // Let identification and loading settle before measuring.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        pump.pumpOnce();
        // Reports sent while settling become a baseline, and the pump's counter is zeroed, so sent
        // and counted cover the same stretch.
        uint64_t sentBefore = 0;
        for (const auto& unit : environment.simulatedUnits) {
            sentBefore += unit->valuesSent();
        }
        pump.valuesReportCount = 0;

        std::vector<double> passMs;
        const double cpuBefore = processCpuSeconds();
        const double simulatedBefore = threadCpuSeconds("tunewell-sim");
        const auto start = std::chrono::steady_clock::now();
        // Deadlines step from start in fixed 10 ms increments rather than sleeping 10 ms after
        // each pass, so a slow pass does not push later ones back; 10 s gives about 1000 passes.
        auto next = start;
        while (std::chrono::steady_clock::now() - start < duration) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            // Only pumpOnce itself is timed, not the sleep before it.
            const auto t0 = std::chrono::steady_clock::now();
            pump.pumpOnce();
            passMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = processCpuSeconds() - cpuBefore;
        const double simulated = threadCpuSeconds("tunewell-sim") - simulatedBefore;
        // With the streams stopped, one more pass after 50 ms takes in reports still on their way,
        // so reports_counted can reach reports_sent.
        for (auto& unit : environment.simulatedUnits) {
            unit->setValuesPerSecond(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pump.pumpOnce();
        uint64_t sent = 0, dropped = 0;
        for (const auto& unit : environment.simulatedUnits) {
            sent += unit->valuesSent();
            dropped += unit->valuesDropped();
        }
        // For example, 0.5 s of process CPU over 10 s of wall time gives 5.
        state.counters["process_cpu_percent"] = 100.0 * cpu / wall;
        // What the tool itself uses: the simulated units' own threads would be the units' firmware.
        state.counters["tool_cpu_percent"] = 100.0 * (cpu - simulated) / wall;
        state.counters["pass_median_ms"] = percentile(passMs, 0.5);
        state.counters["pass_p99_ms"] = percentile(passMs, 0.99);
        state.counters["reports_sent"] = static_cast<double>(sent - sentBefore);
        state.counters["reports_counted"] = pump.valuesReportCount;
        state.counters["reports_dropped_by_unit"] = static_cast<double>(dropped);
        HidDevice::stopAllThreads();
        Global::reset();
    }
}
// Arg(10) is the measured seconds; a single iteration, and real time because the work is mostly
// sleeping and other threads.
BENCHMARK(BM_PumpWithFourStreamingUnits)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// From the stop signal to every I/O thread ended, with two streaming units connected.
void BM_ShutdownWithTwoUnits(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        HidDevice::clearStopSignal();
        Global::reset();
        HidEnvironment environment = HidEnvironment::simulated(2, 1000);
        QuietWindow window;
        CommunicationPump pump(*environment.backend, window, window);
        pump.pumpOnce();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pump.pumpOnce();
        state.ResumeTiming();

        // Only the stop and the thread joins are timed; setup and the check below run with timing
        // paused.
        HidDevice::stopAllThreads();
        Global::reset();  // waits for the I/O threads

        state.PauseTiming();
        // The stop reports were written before the threads ended; give the units time to read them.
        int stopped = 0;
        // Waits at most 500 ms for both units to report the stop frame; the counter shows how many
        // did.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (std::chrono::steady_clock::now() < deadline) {
            stopped = 0;
            for (const auto& unit : environment.simulatedUnits) {
                stopped += unit->stopFrameReceived();
            }
            if (stopped == 2) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        state.counters["units_with_stop_report"] = stopped;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ShutdownWithTwoUnits)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
