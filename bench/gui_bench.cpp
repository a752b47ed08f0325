/*
 * Measures the main window end to end against simulated units. It times construction to first
 * paint and reads resident memory, measures the window thread's CPU share and its pump-pass
 * durations while one unit streams, and times closing with two units connected. Each run clears
 * the stop signal, builds a simulated environment and a MainForm whose messages always answer Ok,
 * drives it through the QApplication made in main, and calls MainForm::stopUnitThreads while the
 * form still exists.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <thread>

#include "hid_environment.h"
#include "main_form.h"
#include "thread_cpu.h"

namespace {

class SilentMessages : public MessageSink {
public:
    // Answering every message with Ok keeps a dialog from blocking a run.
    MessageAnswer showMessage(const std::string&, const std::string&, MessageButtons) override {
        return MessageAnswer::Ok;
    }
};

double residentMegabytes() {
    // Linux's status file gives VmRSS in kB. The result is divided by 1024 to give MB, and is 0
    // when the line is not found.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// Notices the first paint of the window it watches.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only the first paint counts. Later paints pass through untouched.
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // The zero-delay timer queues the exit, so exec returns after the current paint has
            // finished.
            QTimer::singleShot(0, [] { QApplication::exit(0); });
        }
        // Returning false lets the paint reach the window.
        return false;
    }
    bool painted = false;
};

// From building the main window to its first paint, with one simulated unit, and the memory the
// process holds afterwards. (QApplication already exists; its own start is not counted.)
void BM_StartupToFirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        HidDevice::clearStopSignal();
        HidEnvironment environment = HidEnvironment::simulated(1, 1000);
        SilentMessages messages;
        QElapsedTimer timer;
        timer.start();
        FirstPaint firstPaint;
        {
            MainForm form(environment.backend, messages);
            form.installEventFilter(&firstPaint);
            form.show();
            QApplication::exec();
            // The time covers building the form, showing it and every event up to the first paint.
            state.counters["first_paint_ms"] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            state.counters["rss_mb"] = residentMegabytes();
            MainForm::stopUnitThreads();
        }
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One unit streaming 1000 values reports per second with the window showing its graphs, or
// minimised: the window thread's share of a core, and how long its pump passes take.
void BM_WindowWithStreamingUnit(benchmark::State& state) {
    for (auto _ : state) {
        HidDevice::clearStopSignal();
        HidEnvironment environment = HidEnvironment::simulated(1, 1000);
        SilentMessages messages;
        MainForm form(environment.backend, messages);
        // The second argument chooses minimised, which shows how much of the cost comes from
        // painting the graphs.
        if (state.range(1)) {
            form.showMinimized();
        } else {
            form.show();
        }
        QElapsedTimer settle;
        settle.start();
        // Half a second of event processing lets start-up work settle before the measurement.
        while (settle.elapsed() < 500) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        std::vector<double> passMs;
        // The window thread is found by the process's short name, which the main thread carries by
        // default.
        const double cpuBefore = threadCpuSeconds(program_invocation_short_name);
        const auto start = std::chrono::steady_clock::now();
        auto next = start;
        int passes = 0;
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(state.range(0))) {
            // Passes are paced on 10 ms deadlines. Events get up to 1 ms before the sleep, and
            // only pumpOnce is timed.
            next += std::chrono::milliseconds(10);
            QApplication::processEvents(QEventLoop::AllEvents, 1);
            std::this_thread::sleep_until(next);
            const auto t0 = std::chrono::steady_clock::now();
            form.pump().pumpOnce();
            passMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            ++passes;
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["window_thread_cpu_percent"] =
            100.0 * (threadCpuSeconds(program_invocation_short_name) - cpuBefore) / wall;
        state.counters["pass_median_ms"] = percentile(passMs, 0.5);
        state.counters["pass_p99_ms"] = percentile(passMs, 0.99);
        state.counters["passes"] = passes;
        MainForm::stopUnitThreads();
    }
}
BENCHMARK(BM_WindowWithStreamingUnit)
    ->ArgNames({"seconds", "minimised"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Closing the window with two connected units: until every I/O thread has ended.
void BM_CloseWithTwoUnits(benchmark::State& state) {
    for (auto _ : state) {
        // Timing is paused so that building, showing and settling are excluded.
        state.PauseTiming();
        HidDevice::clearStopSignal();
        HidEnvironment environment = HidEnvironment::simulated(2, 1000);
        SilentMessages messages;
        auto form = std::make_unique<MainForm>(environment.backend, messages);
        form->show();
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        state.ResumeTiming();
        // The timed part covers closing, stopping every unit thread and destroying the form.
        form->close();
        MainForm::stopUnitThreads();
        form.reset();
    }
}
BENCHMARK(BM_CloseWithTwoUnits)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // A platform set by the user is kept. Otherwise offscreen is used, so no display is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
