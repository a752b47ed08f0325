#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "firmware_image.h"
#include "hid_environment.h"
#include "transfer_rig.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kImageBytes = 64 * 1024;
// One block per pump pass: every 32 bytes cost one 10 ms tick of the communication timer.
constexpr double kOneBlockPerPassSeconds = kImageBytes / kFirmwareBlockSize * 0.010;

struct AnswerYes : MessageSink {
    MessageAnswer showMessage(const std::string&, const std::string&, MessageButtons buttons) override {
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
};

// A 64 KiB transfer to a simulated unit that answers at once. `pass` runs one pump pass and
// paces the passes as the benchmark needs.
void transferOnce(benchmark::State& state, const std::function<void(TransferRig&)>& pass) {
    HidDevice::clearStopSignal();
    Global::reset();
    HidEnvironment environment = HidEnvironment::simulated(1, 0);
    AnswerYes messages;
    TransferRig rig(*environment.backend, messages, FirmwareTransfer::sleepOnThisThread);
    const auto file = firmware_image::validFile(kImageBytes);
    firmware_image::TempFile onDisk(file);
    const auto device = rig.identifiedUnit(0, 23);
    if (!device || !rig.transfer.start(device, onDisk.path(), rig.progress)) {
        state.SkipWithError("the unit did not take the transfer");
        return;
    }

    int passes = 0, busyPasses = 0, mostRequestsInOnePass = 0;
    const auto start = Clock::now();
    while (rig.progress.closes == 0 && Clock::now() - start < std::chrono::seconds(60)) {
        const int before = rig.requestsSeen;
        pass(rig);
        ++passes;
        busyPasses += rig.requestsSeen > before;
        mostRequestsInOnePass = std::max(mostRequestsInOnePass, rig.requestsSeen - before);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    if (environment.simulatedUnits[0]->firmwareImage() != firmware_image::imageOf(file)) {
        state.SkipWithError("the unit rebuilt a different image");
    }
    state.counters["transfer_s"] = seconds;
    state.counters["ratio_to_one_block_per_10ms_pass"] = seconds / kOneBlockPerPassSeconds;
    state.counters["passes"] = passes;
    state.counters["passes_with_requests"] = busyPasses;
    state.counters["requests"] = rig.requestsSeen;
    state.counters["most_requests_in_one_pass"] = mostRequestsInOnePass;
    state.counters["kB_per_s"] = kImageBytes / 1000.0 / seconds;
    HidDevice::stopAllThreads();
    Global::reset();
}

// The pump driven pass by pass with nothing in between: what the transfer costs by itself, and
// how many passes it needs.
void BM_Firmware64KiBBackToBackPasses(benchmark::State& state) {
    for (auto _ : state) {
        transferOnce(state, [](TransferRig& rig) { rig.pump.pumpOnce(); });
    }
}
BENCHMARK(BM_Firmware64KiBBackToBackPasses)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The pump on a timer of the given milliseconds: 10 is the usual pass, 1 the pass the window
// runs while a transfer is going on.
void BM_Firmware64KiBOnTheTimer(benchmark::State& state) {
    const auto interval = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        Clock::time_point next{};
        transferOnce(state, [&](TransferRig& rig) {
            next = (next == Clock::time_point{} ? Clock::now() : next) + interval;
            std::this_thread::sleep_until(next);
            rig.pump.pumpOnce();
        });
    }
}
BENCHMARK(BM_Firmware64KiBOnTheTimer)
    ->Arg(10)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
