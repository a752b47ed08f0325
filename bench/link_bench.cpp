#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "hid_device.h"
#include "hid_environment.h"
#include "report_codec.h"
#include "thread_cpu.h"

namespace {

Payload sampleValues() {
    std::array<Channel, 3> channels{Channel(0), Channel(1), Channel(2)};
    for (int i = 0; i < 3; ++i) {
        channels[i].ChannelValue = 1000 * i + 17;
        channels[i].ChannelValueDeadZone = 2000 * i + 5;
        channels[i].ChannelValueCalculated = 3000 * i + 9;
    }
    const auto bytes = encodeValues({&channels[0], &channels[1], &channels[2]});
    Payload p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    return p;
}

void BM_DecodeValues(benchmark::State& state) {
    Payload a = sampleValues();
    Payload b = a;
    b[1] ^= 1;
    std::array<Channel, 3> channels{Channel(0), Channel(1), Channel(2)};
    bool flip = false;
    for (auto _ : state) {
        const Payload& p = flip ? a : b;
        flip = !flip;
        bool changed = false;
        for (auto& c : channels) {
            changed |= decodeChannelValues(c, p);
        }
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_DecodeValues);

void BM_DecodeConfig(benchmark::State& state) {
    Channel source(1);
    source.CalcType = MultiPoint;
    const auto bytes = encodeConfig(source, CMD_LOADCONFIG);
    Payload p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    Channel c(1);
    for (auto _ : state) {
        decodeConfig(c, p);
        benchmark::DoNotOptimize(c.MultiPointArray);
    }
}
BENCHMARK(BM_DecodeConfig);

void BM_DecodeIdentity(benchmark::State& state) {
    const auto bytes = encodeIdentity({418, 23, 0}, 2019, 3, 7);
    Payload p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeIdentity(p));
    }
}
BENCHMARK(BM_DecodeIdentity);

void BM_EncodeConfig(benchmark::State& state) {
    Channel c(2);
    c.CalcType = MultiPoint;
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeConfig(c));
    }
}
BENCHMARK(BM_EncodeConfig);

// One unit streaming values reports at 1000 per second through the I/O thread. The unit stamps
// each report with its send time in bytes the values layout does not use; a consumer that polls
// the receive queue takes the stamps off.
void BM_StreamThroughIoThread(benchmark::State& state) {
    const auto seconds = std::chrono::seconds(state.range(0));
    for (auto _ : state) {
        HidDevice::clearStopSignal();
        HidEnvironment environment = HidEnvironment::simulated(1, 0);
        auto unit = environment.simulatedUnits[0];
        auto device = HidDevice::openNewUnit(*environment.backend, {});
        std::vector<double> latenciesMs;
        std::atomic<bool> streaming{true};
        std::thread producer([&] {
            auto next = std::chrono::steady_clock::now();
            std::vector<uint8_t> report(64, 0);
            report[0] = CMD_VALUES;
            while (streaming) {
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
                const int64_t sent = std::chrono::steady_clock::now().time_since_epoch().count();
                std::memcpy(report.data() + 32, &sent, sizeof sent);
                unit->sendRaw(report);
            }
        });
        const double cpuBefore = threadCpuSeconds("tunewell-io");
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < seconds) {
            std::optional<Payload> p;
            while (device->takeReceived(p)) {
                if ((*p)[0] != CMD_VALUES) {
                    continue;
                }
                int64_t sent = 0;
                std::memcpy(&sent, p->data() + 32, sizeof sent);
                const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
                latenciesMs.push_back(static_cast<double>(now - sent) / 1e6);
            }
            // Frequent enough to see each report within a fraction of its 1 ms period, rare enough
            // to leave the cores to the threads being measured.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = threadCpuSeconds("tunewell-io") - cpuBefore;
        streaming = false;
        producer.join();
        HidDevice::stopAllThreads();
        device.reset();
        state.counters["io_thread_cpu_percent"] = 100.0 * cpu / wall;
        state.counters["reports"] = static_cast<double>(latenciesMs.size());
        state.counters["latency_median_ms"] = percentile(latenciesMs, 0.5);
        state.counters["latency_p99_ms"] = percentile(latenciesMs, 0.99);
    }
}
BENCHMARK(BM_StreamThroughIoThread)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The floor for comparison: a thread that does nothing but wake once a millisecond. On a virtual
// machine a wake-up alone can cost more than the work the I/O thread does per report.
void BM_BareWakeupEveryMillisecond(benchmark::State& state) {
    for (auto _ : state) {
        state.counters["thread_cpu_percent"] = bareWakeupCpuPercent(std::chrono::seconds(state.range(0)));
    }
}
BENCHMARK(BM_BareWakeupEveryMillisecond)->Arg(5)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
