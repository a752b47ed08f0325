// Runs in the guest (tests/kernel/guest_runner.sh): the unit's stream read from a real hidraw
// node on the I/O threads' beat, many reports per system call, none lost or reordered.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "fd_hid_handle.h"
#include "hid_device.h"
#include "hidraw_backend.h"
#include "uhid_unit.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

int refuseRing(unsigned, io_uring*, io_uring_params*) {
    return -ENOSYS;  // as a kernel without io_uring answers
}

// The read system calls this thread has made, as the kernel counts them; reads through the
// ring are not among them.
class ThreadReadCount {
public:
    // Each call is itself one read, counted by the next call.
    uint64_t now() {
        char text[1024];
        const ssize_t n = ::pread(io_.get(), text, sizeof text - 1, 0);
        text[std::max<ssize_t>(n, 0)] = 0;
        const char* syscr = std::strstr(text, "syscr: ");
        EXPECT_TRUE(syscr) << "/proc/thread-self/io has no syscr";
        return syscr ? std::strtoull(syscr + 7, nullptr, 10) : 0;
    }

private:
    UniqueFd io_{::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC)};
};

struct Pass {
    std::vector<uint32_t> numbers;  // the bridge's number of every report read, in reading order
    bool ended = false;
    uint64_t beats = 0, plainReads = 0, ringCalls = 0;
    double seconds = 0;
    std::chrono::steady_clock::duration longestPause{};  // between two batches that emptied the node
};

// hidraw keeps 64 reports for a reader and drops the newest beyond: a reader the emulated guest
// held up longer than this at up to 1000 reports/s may lose reports in the kernel, which no
// reader can help.
constexpr auto kKernelKeeps = 60ms;

// Run with the batched reads and with io_uring refused (one read per report).
class HidrawBatches : public ::testing::TestWithParam<bool> {
protected:
    // A unit on uhid whose reports carry the bridge's count, and its hidraw node opened before it
    // streams at 1000 reports/s, so the reader sees every report from the first.
    void SetUp() override {
        simulated = std::make_shared<SimulatedUnit>("Korvix", 0);
        unit = std::make_unique<UhidUnit>(simulated);
        unit->numberReports();
        ASSERT_TRUE(waitUntil([&] { return !unit->hidrawNode().empty(); }, 10s)) << "no hidraw node appeared";
        const std::string node = unit->hidrawNode();
        if (ringRefused()) {
            UniqueFd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
            ASSERT_TRUE(fd.valid()) << node;
            handle = std::make_unique<FdHidHandle>(std::move(fd), false, refuseRing);
        } else {
            HidOpenResult opened = backend.open(node);
            ASSERT_TRUE(opened.handle) << node << ": " << opened.error;
            handle.reset(dynamic_cast<FdHidHandle*>(opened.handle.release()));
        }
        simulated->setValuesPerSecond(1000);
    }

    bool ringRefused() const { return GetParam(); }

    // Reads as the units' reader does while a stream goes on: on the units' beat, everything
    // waiting, a batch at a time, until `done` says so.
    static void readOnBeat(FdHidHandle& handle, Pass& pass, const std::function<bool()>& done,
                           std::chrono::milliseconds bound) {
        const auto start = std::chrono::steady_clock::now();
        ThreadReadCount reads;
        const uint64_t plainBefore = reads.now();
        const uint64_t ringBefore = handle.batchReader().systemCalls();
        std::array<HidFrame, 32> frames;  // as many as a unit's I/O thread asks for
        auto lastEmptied = start;
        while (!pass.ended && !done() && std::chrono::steady_clock::now() - start < bound) {
            std::this_thread::sleep_for(HidDevice::kBatchPause);
            ++pass.beats;
            size_t taken = 0;
            do {
                taken = handle.readFrames(frames, pass.ended);
                for (size_t i = 0; i < taken; ++i) {
                    const uint8_t* number = frames[i].data() + 1 + UhidUnit::kNumberOffset;
                    pass.numbers.push_back(number[0] | number[1] << 8 | number[2] << 16 |
                                           static_cast<uint32_t>(number[3]) << 24);
                }
            } while (taken == frames.size() && !pass.ended);
            const auto now = std::chrono::steady_clock::now();
            pass.longestPause = std::max(pass.longestPause, now - lastEmptied);
            lastEmptied = now;
        }
        pass.plainReads += reads.now() - plainBefore - 1;
        pass.ringCalls += handle.batchReader().systemCalls() - ringBefore;
        pass.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Every report the bridge gave the kernel was read, once and in order; only a reader held up
    // past what the kernel keeps may miss some, and never reads one twice or out of order.
    static ::testing::AssertionResult allInOrder(const Pass& pass, uint64_t sent) {
        int64_t previous = -1;
        uint64_t missing = 0;
        for (const uint32_t number : pass.numbers) {
            if (number <= previous) {
                return ::testing::AssertionFailure() << "report " << number << " read after " << previous;
            }
            missing += number - previous - 1;
            previous = number;
        }
        missing += sent - static_cast<uint64_t>(previous + 1);
        const auto pause = std::chrono::duration_cast<std::chrono::milliseconds>(pass.longestPause).count();
        if (missing > 0 && pass.longestPause < kKernelKeeps) {
            return ::testing::AssertionFailure()
                   << missing << " of " << sent << " reports never read, though "
                   << "the reader was never held up more than " << pause << " ms";
        }
        if (missing > 0) {
            std::printf("note: the guest held the reader up for %lld ms; the kernel dropped %llu reports\n",
                        static_cast<long long>(pause), static_cast<unsigned long long>(missing));
        }
        return ::testing::AssertionSuccess();
    }

    static constexpr auto never = [] { return false; };

    HidrawBackend backend;
    std::shared_ptr<SimulatedUnit> simulated;
    std::unique_ptr<UhidUnit> unit;
    std::unique_ptr<FdHidHandle> handle;  // closed before the unit is pulled out
    Pass pass;
};

TEST_P(HidrawBatches, EveryReportReadInOrderWithManyReportsPerSystemCall) {
    readOnBeat(*handle, pass, never, 5s);
    const Pass streaming = pass;  // the figures are of the stream alone
    simulated->setValuesPerSecond(0);
    // Until the bridge has given the kernel its last report and every one was read.
    uint64_t lastSent = UINT64_MAX;
    auto steadySince = std::chrono::steady_clock::now();
    const auto drained = [&] {
        const uint64_t sentNow = unit->reportsSent();
        if (sentNow != lastSent) {
            lastSent = sentNow;
            steadySince = std::chrono::steady_clock::now();
        }
        return pass.numbers.size() >= sentNow && std::chrono::steady_clock::now() - steadySince > 200ms;
    };
    readOnBeat(*handle, pass, drained, 3s);
    const uint64_t sent = unit->reportsSent();
    EXPECT_FALSE(pass.ended);
    EXPECT_GE(sent, 1000u) << "the unit streamed too little to show anything";
    EXPECT_TRUE(allInOrder(pass, sent));

    const double reports = static_cast<double>(streaming.numbers.size());
    const double perSecond = 1.0 / streaming.seconds;
    std::printf(
        "figure: hidraw, %s: %.0f reports/s read, %.0f system calls/s reading them (%.0f beats, %.0f "
        "reads, %.0f io_uring_enter), %.1f reports per io_uring_enter; %zu of %llu reports read, longest "
        "pause %lld ms\n",
        ringRefused() ? "one read per report" : "batched", reports * perSecond,
        static_cast<double>(streaming.beats + streaming.plainReads + streaming.ringCalls) * perSecond,
        static_cast<double>(streaming.beats) * perSecond,
        static_cast<double>(streaming.plainReads) * perSecond,
        static_cast<double>(streaming.ringCalls) * perSecond,
        streaming.ringCalls ? reports / static_cast<double>(streaming.ringCalls) : 0.0, pass.numbers.size(),
        static_cast<unsigned long long>(sent),
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(pass.longestPause).count()));
    if (ringRefused()) {
        EXPECT_FALSE(handle->batchReader().available());
        EXPECT_GE(streaming.plainReads, streaming.numbers.size()) << "one read per report";
    } else {
        EXPECT_TRUE(handle->batchReader().available()) << "the kernel refused the batched reads";
        EXPECT_EQ(pass.plainReads, 0u) << "no report was read on its own";
        EXPECT_GE(reports, 5.0 * static_cast<double>(streaming.ringCalls))
            << "fewer than 5 reports per system call";
    }
}

TEST_P(HidrawBatches, PulledOutMidStreamTheStreamEndsAfterEveryReportSent) {
    const auto streamedAWhile = [&] { return pass.numbers.size() >= 300; };
    readOnBeat(*handle, pass, streamedAWhile, 10s);
    unit->unplug();
    readOnBeat(*handle, pass, never, 5s);
    EXPECT_TRUE(pass.ended) << "reading went on after the unit was pulled out";
    EXPECT_TRUE(allInOrder(pass, unit->reportsSent()));
}

INSTANTIATE_TEST_SUITE_P(Reads, HidrawBatches, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OneReadPerReport" : "Batched";
                         });

}  // namespace
