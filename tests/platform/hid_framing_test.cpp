/*
 * Tests HID frame handling. frameFromRead turns one raw read into a 65-byte frame with the report
 * id in byte 0. A HidHandle must write, read one frame and read batches the same way over two
 * wires: a descriptor and the simulated units' link. The parameterized fixture builds a handle,
 * keeps the device's end, sends reports from it, receives what the handle wrote and unplugs the
 * device by closing that end. The cases cover frame layout, would-block and failure statuses,
 * order across batches, truncation, writes to a vanished device and write time-outs.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <numeric>
#include <vector>

#include "fd_hid_handle.h"
#include "simulated_hid_wire.h"

namespace {

struct FramingCase {
    const char* name;
    std::vector<uint8_t> read;
    bool numbered;
    std::vector<uint8_t> expectedStart;  // the rest of the 65 bytes must be zero
};

TEST(HidFraming, ReadsBecomeSixtyFiveByteFrames) {
    std::vector<uint8_t> full(64);
    for (size_t i = 0; i < full.size(); ++i) {
        full[i] = static_cast<uint8_t>(i + 1);
    }
    std::vector<uint8_t> fullWithId = full;
    fullWithId.insert(fullWithId.begin(), 7);
    std::vector<uint8_t> tooLong(80, 0xAB);

    // Unnumbered reads gain a 0 id byte in front, so {16, 1, 2} becomes 0, 16, 1, 2 followed by
    // zeros. An 80-byte read keeps only the 64 data bytes that fit after the id.
    const FramingCase cases[] = {
        {"unnumbered full report gets id 0 in front", full, false,
         [&] {
             auto e = full;
             e.insert(e.begin(), 0);
             return e;
         }()},
        {"numbered report keeps its id", fullWithId, true, fullWithId},
        {"short unnumbered report is zero-filled", {16, 1, 2}, false, {0, 16, 1, 2}},
        {"empty read gives an all-zero frame", {}, false, {0}},
        {"over-long report is cut at the frame end", tooLong, false,
         [&] {
             std::vector<uint8_t> e(65, 0xAB);
             e[0] = 0;
             return e;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HidFrame frame = frameFromRead(c.read, c.numbered);
        // Every expected byte must fit inside the frame before the loop compares them.
        ASSERT_LE(c.expectedStart.size(), frame.size());
        for (size_t i = 0; i < frame.size(); ++i) {
            // Every byte past expectedStart must be zero, which is how zero-filling and the
            // all-zero empty read are checked.
            const uint8_t expected = i < c.expectedStart.size() ? c.expectedStart[i] : 0;
            EXPECT_EQ(frame[i], expected) << "at byte " << i;
        }
    }
}

// A handle and the device's end of its wire: a descriptor that speaks hidraw's framing (a packet
// socket stands in for the node) and the simulated units' wire.
enum class Wire { Descriptor, Simulated };

class HidHandleTest : public ::testing::TestWithParam<Wire> {
protected:
    void SetUp() override {
        if (GetParam() == Wire::Descriptor) {
            int ends[2];
            // SOCK_SEQPACKET keeps each send as one message, so one recv sees exactly one report,
            // as a hidraw read does. Non-blocking mode lets a read with nothing waiting return at
            // once.
            ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, ends), 0);
            // The handle owns ends[0], and the test keeps ends[1] as the device's end.
            handle = std::make_unique<FdHidHandle>(UniqueFd(ends[0]), false);
            descriptor.reset(ends[1]);
        } else {
            // The link gives a host handle and the device wire that matches it.
            SimulatedHidLink link = makeSimulatedHidLink();
            ASSERT_NE(link.host, nullptr);
            handle = std::move(link.host);
            simulated = std::move(link.device);
        }
    }
    // Sends a raw report from the device's end; on the socket it counts as sent only if the whole
    // report went as one message.
    bool sendReport(std::span<const uint8_t> report) {
        if (GetParam() == Wire::Descriptor) {
            return ::send(descriptor.get(), report.data(), report.size(), 0) ==
                   static_cast<ssize_t>(report.size());
        }
        return simulated.sendReport(report);
    }
    // What the device took from the wire, at most a frame.
    std::vector<uint8_t> receive() {
        HidFrame frame{};
        if (GetParam() == Wire::Descriptor) {
            // A failed recv returns -1, which is clamped to zero length and gives an empty vector.
            const ssize_t n = ::recv(descriptor.get(), frame.data(), frame.size(), 0);
            return {frame.begin(), frame.begin() + std::max<ssize_t>(n, 0)};
        }
        // The simulated wire yields either a full frame or nothing.
        return simulated.receiveFrame(frame) == HidReadStatus::Frame
                   ? std::vector<uint8_t>(frame.begin(), frame.end())
                   : std::vector<uint8_t>{};
    }
    // Closes the device's end so the handle sees its peer gone; only one of the two ends is set
    // for a given parameter.
    void unplug() {
        descriptor.reset();
        simulated.reset();
    }

    std::unique_ptr<HidHandle> handle;
    UniqueFd descriptor;
    SimulatedHidWire simulated;
};

TEST_P(HidHandleTest, WritesTheWholeFrameReportIdFirst) {
    HidFrame frame{};
    // A marker after the id byte, used to check that the frame arrives whole and in order.
    frame[1] = 4;
    ASSERT_TRUE(handle->writeFrame(frame, std::chrono::milliseconds(100)));
    const auto got = receive();
    ASSERT_EQ(got.size(), 65u);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 4);
}

TEST_P(HidHandleTest, ReadReportsWouldBlockWhenNothingWaitsAndFailedWhenTheDeviceIsGone) {
    HidFrame frame;
    // Nothing has been sent yet, so the read must return without blocking.
    EXPECT_EQ(handle->readFrame(frame), HidReadStatus::WouldBlock);
    // A 3-byte unnumbered report is placed after id 0, so 16 lands in frame[1] and frame[4] is
    // zero fill.
    const uint8_t report[] = {16, 0xFF, 0xFF};
    ASSERT_TRUE(sendReport(report));
    ASSERT_EQ(handle->readFrame(frame), HidReadStatus::Frame);
    EXPECT_EQ(frame[1], 16);
    EXPECT_EQ(frame[2], 0xFF);
    EXPECT_EQ(frame[4], 0);
    unplug();
    EXPECT_EQ(handle->readFrame(frame), HidReadStatus::Failed);
}

// Reports taken many at a time keep their order, none is lost between two batches, an over-long
// one is cut, and the end of the device comes after every report it sent.
TEST_P(HidHandleTest, ReportsReadInBatchesKeepTheirOrderAndNoneIsLost) {
    std::vector<HidFrame> frames(32);
    // Starts true so the test can see readFrames clear it on an empty read.
    bool failed = true;
    EXPECT_EQ(handle->readFrames(frames, failed), 0u);
    EXPECT_FALSE(failed);
    constexpr int kReports = 45;  // more than one batch
    for (int i = 0; i < kReports; ++i) {
        // Report 7 is 70 bytes, more than the 64 data bytes a frame holds; every other report is 3
        // bytes with its index in the first byte.
        std::vector<uint8_t> report(i == 7 ? 70 : 3, 0xAB);
        report[0] = static_cast<uint8_t>(i);
        ASSERT_TRUE(sendReport(report));
    }
    std::vector<int> order;
    // 45 reports read 32 frames at a time need at least two calls, and four calls put a limit on
    // the loop if some reports never come.
    for (int batch = 0; batch < 4 && static_cast<int>(order.size()) < kReports; ++batch) {
        const size_t taken = handle->readFrames(frames, failed);
        EXPECT_FALSE(failed);
        for (size_t i = 0; i < taken; ++i) {
            order.push_back(frames[i][1]);
            EXPECT_EQ(frames[i][2], 0xAB);
            // Byte 4 holds data only if the report was longer than 3 bytes, so only report 7 fills
            // it. Its byte 64, the last in the frame, holds data while the rest of the 70 bytes is
            // cut.
            EXPECT_EQ(frames[i][4], order.back() == 7 ? 0xAB : 0) << "report " << order.back();
            EXPECT_EQ(frames[i][64], order.back() == 7 ? 0xAB : 0)
                << "an over-long report is cut at the frame";
        }
    }
    std::vector<int> expected(kReports);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);

    const uint8_t last[] = {99};
    ASSERT_TRUE(sendReport(last));
    unplug();
    // The report sent before unplugging must still be read before the end shows.
    EXPECT_EQ(handle->readFrames(frames, failed), 1u);
    EXPECT_EQ(frames[0][1], 99);
    if (!failed) {  // a wire may tell its end on the read after the last report
        EXPECT_EQ(handle->readFrames(frames, failed), 0u);
    }
    EXPECT_TRUE(failed) << "the end follows the last report";
}

TEST_P(HidHandleTest, WriteToAVanishedDeviceFailsInsteadOfRaisingSigpipe) {
    unplug();
    HidFrame frame{};
    // With the device's end closed, the write must come back false rather than raise SIGPIPE,
    // which by default would end the test process.
    EXPECT_FALSE(handle->writeFrame(frame, std::chrono::milliseconds(100)));
}

TEST_P(HidHandleTest, WriteThatIsNeverTakenTimesOut) {
    HidFrame frame{};
    bool everFailed = false;
    // Nothing reads the device's end, so its buffer fills up, and one of up to 1000 writes must
    // wait its 20 ms and fail.
    for (int i = 0; i < 1000 && !everFailed; ++i) {
        everFailed = !handle->writeFrame(frame, std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(everFailed) << "a device that never reads must eventually refuse writes";
}

INSTANTIATE_TEST_SUITE_P(Wires, HidHandleTest, ::testing::Values(Wire::Descriptor, Wire::Simulated),
                         [](const ::testing::TestParamInfo<Wire>& info) {
                             // Gives each parameter a readable name in the test output.
                             return info.param == Wire::Descriptor ? "Descriptor" : "Simulated";
                         });

}  // namespace
