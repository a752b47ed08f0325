// The game watcher's cost: a scan of the process folder with 1,000 processes running, as often
// as the watcher scans. Goal: under 0.02 % of a core for the quiet scans that most are.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <vector>

#include "game_watcher.h"
#include "process_scanner.h"

namespace {

// Processes that wait to be ended, so that the folder holds as many as a busy desktop's.
class IdleProcesses {
public:
    explicit IdleProcesses(int count) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                pause();
                _exit(0);
            }
            if (pid > 0) {
                pids_.push_back(pid);
            }
        }
    }
    ~IdleProcesses() {
        for (const pid_t pid : pids_) {
            kill(pid, SIGKILL);
        }
        for (const pid_t pid : pids_) {
            waitpid(pid, nullptr, 0);
        }
    }
    size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// The share of one core the scans take at the watcher's interval, in percent.
void setCoreShare(benchmark::State& state, std::chrono::nanoseconds cpu) {
    const double perScan =
        std::chrono::duration<double>(cpu).count() / static_cast<double>(state.iterations());
    state.counters["core_percent"] =
        perScan * 100.0 / std::chrono::duration<double>(GameWatcher::kScanInterval).count();
}

std::chrono::nanoseconds processCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A scan as most are: no process started since the last one.
void BM_QuietScanWithThousandProcesses(benchmark::State& state) {
    IdleProcesses processes(1000);
    const std::vector<GameLink> links = {{"4242", "gt"}, {"Game.exe", "rally"}};
    ProcessScanner scanner;
    scanner.scan(links);  // the first scan reads every process once
    const auto start = processCpuTime();
    for (auto _ : state) {
        scanner.scan(links);
        benchmark::DoNotOptimize(scanner.runningGame());
    }
    setCoreShare(state, processCpuTime() - start);
    state.counters["processes"] = static_cast<double>(processes.count());
}
BENCHMARK(BM_QuietScanWithThousandProcesses)->Unit(benchmark::kMicrosecond);

// A scan after a process started: the folder is listed, the new process read.
void BM_ScanAfterAProcessStarted(benchmark::State& state) {
    IdleProcesses processes(1000);
    const std::vector<GameLink> links = {{"4242", "gt"}, {"Game.exe", "rally"}};
    ProcessScanner scanner;
    scanner.scan(links);
    std::chrono::nanoseconds cpu{0};
    for (auto _ : state) {
        state.PauseTiming();
        IdleProcesses started(1);
        state.ResumeTiming();
        const auto start = processCpuTime();
        scanner.scan(links);
        cpu += processCpuTime() - start;
    }
    setCoreShare(state, cpu);
}
BENCHMARK(BM_ScanAfterAProcessStarted)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
