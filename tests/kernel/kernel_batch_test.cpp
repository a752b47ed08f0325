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
};

class HidrawBatches : public ::testing::Test {
protected:
    // A unit on uhid whose reports carry the bridge's count, and its hidraw node opened before it
    // streams, so the reader sees every report from the first.
    std::unique_ptr<FdHidHandle> plugAndOpen(bool ringRefused) {
        simulated = std::make_shared<SimulatedUnit>("Korvix", 0);
        unit = std::make_unique<UhidUnit>(simulated);
        unit->numberReports();
        EXPECT_TRUE(waitUntil([&] { return !unit->hidrawNode().empty(); }, 10s)) << "no hidraw node appeared";
        const std::string node = unit->hidrawNode();
        if (ringRefused) {
            UniqueFd fd(::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
            EXPECT_TRUE(fd.valid()) << node;
            return std::make_unique<FdHidHandle>(std::move(fd), false, refuseRing);
        }
        HidOpenResult opened = backend.open(node);
        EXPECT_TRUE(opened.handle) << node << ": " << opened.error;
        return std::unique_ptr<FdHidHandle>(dynamic_cast<FdHidHandle*>(opened.handle.release()));
    }

    // Reads as a unit's I/O thread does while the window shows the readings: on a 20 ms beat,
    // everything waiting, a batch at a time, until `done` says so.
    static void readOnBeat(FdHidHandle& handle, Pass& pass, const std::function<bool()>& done,
                           std::chrono::milliseconds bound) {
        const auto start = std::chrono::steady_clock::now();
        ThreadReadCount reads;
        const uint64_t plainBefore = reads.now();
        const uint64_t ringBefore = handle.batchReader().systemCalls();
        std::array<HidFrame, 32> frames;  // as many as a unit's I/O thread asks for
        while (!pass.ended && !done() && std::chrono::steady_clock::now() - start < bound) {
            std::this_thread::sleep_for(20ms);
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
        }
        pass.plainReads += reads.now() - plainBefore - 1;
        pass.ringCalls += handle.batchReader().systemCalls() - ringBefore;
        pass.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Every report the bridge gave the kernel was read, once and in order.
    static ::testing::AssertionResult allInOrder(const Pass& pass, uint64_t sent) {
        for (size_t i = 0; i < pass.numbers.size(); ++i) {
            if (pass.numbers[i] != i) {
                return ::testing::AssertionFailure()
                       << "report " << i << " read as number " << pass.numbers[i] << " of " << sent;
            }
        }
        if (pass.numbers.size() != sent) {
            return ::testing::AssertionFailure() << pass.numbers.size() << " of " << sent << " reports read";
        }
        return ::testing::AssertionSuccess();
    }

    static constexpr auto never = [] { return false; };

    HidrawBackend backend;
    std::shared_ptr<SimulatedUnit> simulated;
    std::unique_ptr<UhidUnit> unit;
};

TEST_F(HidrawBatches, EveryReportReadInOrderWithManyReportsPerSystemCall) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "io_uring refused: one read per report" : "batched");
        auto handle = plugAndOpen(refused);
        ASSERT_TRUE(handle);
        Pass pass;
        simulated->setValuesPerSecond(1000);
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
            "reads, %.0f io_uring_enter), %.1f reports per io_uring_enter; %zu of %llu reports in order\n",
            refused ? "one read per report" : "batched", reports * perSecond,
            static_cast<double>(streaming.beats + streaming.plainReads + streaming.ringCalls) * perSecond,
            static_cast<double>(streaming.beats) * perSecond,
            static_cast<double>(streaming.plainReads) * perSecond,
            static_cast<double>(streaming.ringCalls) * perSecond,
            streaming.ringCalls ? reports / static_cast<double>(streaming.ringCalls) : 0.0,
            pass.numbers.size(), static_cast<unsigned long long>(sent));
        if (refused) {
            EXPECT_FALSE(handle->batchReader().available());
            EXPECT_GE(streaming.plainReads, streaming.numbers.size()) << "one read per report";
        } else {
            EXPECT_TRUE(handle->batchReader().available()) << "the kernel refused the batched reads";
            EXPECT_EQ(pass.plainReads, 0u) << "no report was read on its own";
            EXPECT_GE(reports, 5.0 * static_cast<double>(streaming.ringCalls))
                << "fewer than 5 reports per system call";
        }
        handle.reset();
        unit.reset();
    }
}

TEST_F(HidrawBatches, PulledOutMidStreamTheStreamEndsAfterEveryReportSent) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "io_uring refused: one read per report" : "batched");
        auto handle = plugAndOpen(refused);
        ASSERT_TRUE(handle);
        Pass pass;
        simulated->setValuesPerSecond(1000);
        const auto streamedAWhile = [&] { return pass.numbers.size() >= 300; };
        readOnBeat(*handle, pass, streamedAWhile, 10s);
        unit->unplug();
        readOnBeat(*handle, pass, never, 5s);
        EXPECT_TRUE(pass.ended) << "reading went on after the unit was pulled out";
        EXPECT_TRUE(allInOrder(pass, unit->reportsSent()));
        handle.reset();
        unit.reset();
    }
}

}  // namespace
