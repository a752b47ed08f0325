/*
 * Measures what controller input costs the thread that runs the Qt event loop. Each run plugs four
 * simulated pads into a fresh backend, starts ControllerInput on it, and has a feeder thread send
 * reports at a fixed rate while the main thread runs exec for a set time. The main thread's CPU
 * time divided by wall time gives its share of a core. The counters also record the reports the
 * pads accepted and the presses the callback was told. The QCoreApplication made in main must
 * exist before any run, since each run enters and leaves its event loop.
 */
#include <benchmark/benchmark.h>
#include <pthread.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "controller_input.h"
#include "simulated_controller_backend.h"
namespace {

// CPU time of the calling thread, which runs the event loop: the window thread.
double callingThreadCpuSeconds() {
    timespec ts{};
    // CLOCK_THREAD_CPUTIME_ID counts only this thread's time, so the feeder thread's work is left
    // out of the figure.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Four simulated pads read by the window thread's event loop for state.range(2) seconds, each
// sending state.range(0) reports per second. Every state.range(1)-th report moves button 1 (down
// and up in turn), the others move an axis, as a wheel does while driving. The window thread's
// share of a core, and the presses it told.
void BM_FourPads(benchmark::State& state) {
    const int reportsPerSecond = static_cast<int>(state.range(0));
    const int64_t buttonEvery = state.range(1);
    const auto duration = std::chrono::seconds(state.range(2));
    for (auto _ : state) {
        auto backend = std::make_shared<SimulatedControllerBackend>();
        std::vector<std::shared_ptr<SimulatedPad>> pads;
        for (int i = 0; i < 4; ++i) {
            pads.push_back(backend->plug("/dev/input/event" + std::to_string(30 + i), kSimulatedGamePad));
        }
        ControllerInput input(backend);
        int64_t presses = 0;
        // presses counts every call of the callback, whatever its arguments, and is read only
        // after exec has returned.
        input.addCallback([&](uint32_t, uint32_t) { ++presses; });
        input.start();

        std::atomic<bool> stop{false};
        std::atomic<int64_t> sent{0};
        std::thread feeder([&] {
            pthread_setname_np(pthread_self(), "pads");
            // A rate of 0 sends nothing and gives the idle cost of the loop with four pads plugged
            // in.
            if (reportsPerSecond == 0) {
                return;
            }
            // At 1000 reports per second the period is 1,000,000 ns, which is 1 ms.
            const auto period = std::chrono::nanoseconds(1'000'000'000 / reportsPerSecond);
            auto next = std::chrono::steady_clock::now();
            for (int64_t n = 0; !stop.load(); ++n) {
                const auto axis = static_cast<int32_t>(n % 1024);
                const input_event axisReport[] = {inputEvent(EV_ABS, ABS_X, axis),
                                                  inputEvent(EV_SYN, SYN_REPORT, 0)};
                // button_every must be at least 1. With 100, report 0 presses, report 100 releases
                // and report 200 presses again. With 1, every report alternates press and release.
                const bool buttonMoves = n % buttonEvery == 0;
                const bool down = (n / buttonEvery) % 2 == 0;
                for (const auto& pad : pads) {
                    // sent grows once per pad per report that the pad accepts, so a pass adds 4
                    // when all four sends succeed.
                    if (!buttonMoves ? pad->send(axisReport) : down ? pad->press({1}) : pad->release({1})) {
                        sent.fetch_add(1);
                    }
                }
                // The deadline advances from the previous deadline rather than from now, so a late
                // pass is followed by a shorter sleep and the average rate holds.
                next += period;
                std::this_thread::sleep_until(next);
            }
        });

        const double cpuBefore = callingThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        // The single shot ends exec after the duration. Wall time is still measured, because exec
        // can return later than asked.
        QTimer::singleShot(duration, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = callingThreadCpuSeconds() - cpuBefore;
        // stop is set only after the measurement, so the feeder runs for the whole window. Joining
        // before the counters are read makes sent final.
        stop = true;
        feeder.join();

        // For example, 0.5 s of CPU over 10 s of wall time reads 5%.
        state.counters["window_thread_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["reports_sent"] = static_cast<double>(sent.load());
        state.counters["presses_told"] = static_cast<double>(presses);
    }
}
// The three cases are idle, 1000 reports per second with a button change every 100th, and 1000
// reports per second with every report a button change.
BENCHMARK(BM_FourPads)
    ->ArgNames({"reports_per_s", "button_every", "seconds"})
    ->Args({0, 1, 10})
    ->Args({1000, 100, 10})
    ->Args({1000, 1, 10})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // The application must exist before the benchmarks start, because every run uses its event
    // loop.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
