#include <gtest/gtest.h>
#include <array>

#include "simulated_hid_backend.h"

namespace {

class EchoPeer : public SimulatedHidPeer {
public:
    void connect(SimulatedHidWire wire) override { this->wire = std::move(wire); }
    SimulatedHidWire wire;
};

class CountingObserver : public HidBackend::Observer {
public:
    void hidDeviceArrived() override { ++arrivals; }
    int arrivals = 0;
};

TEST(SimulatedHidBackend, ListsPluggedDevicesAndAnnouncesEachArrival) {
    SimulatedHidBackend backend;
    CountingObserver observer;
    backend.addObserver(&observer);
    auto peer = std::make_shared<EchoPeer>();
    backend.plug({"/sim/1", 1, 2, 65, 65}, peer);
    backend.announceArrival();
    ASSERT_EQ(backend.enumerate().size(), 1u);
    EXPECT_EQ(backend.enumerate()[0].path, "/sim/1");
    backend.processArrivals();
    EXPECT_EQ(observer.arrivals, 2);
    backend.processArrivals();
    EXPECT_EQ(observer.arrivals, 2) << "arrivals are told once";
    backend.unplug("/sim/1");
    EXPECT_TRUE(backend.enumerate().empty());
    EXPECT_EQ(backend.open("/sim/1").handle, nullptr);
}

// A device plugged in and opened by the host.
class OpenedSimulatedDevice : public ::testing::Test {
protected:
    void SetUp() override {
        backend.plug({"/sim/1", 1, 2, 65, 65}, peer);
        handle = backend.open("/sim/1").handle;
        ASSERT_NE(handle, nullptr);
    }
    SimulatedHidBackend backend;
    std::shared_ptr<EchoPeer> peer = std::make_shared<EchoPeer>();
    std::unique_ptr<HidHandle> handle;
};

TEST_F(OpenedSimulatedDevice, OpenHandsThePeerTheFarEndOfTheWire) {
    ASSERT_TRUE(peer->wire.valid());
    const uint8_t report[] = {1, 0x17, 0};
    ASSERT_TRUE(peer->wire.sendReport(report));
    HidFrame frame;
    ASSERT_EQ(handle->readFrame(frame), HidReadStatus::Frame);
    EXPECT_EQ(frame[0], 0) << "the simulated wire speaks unnumbered hidraw framing";
    EXPECT_EQ(frame[1], 1);
    EXPECT_EQ(frame[2], 0x17);
}

TEST_F(OpenedSimulatedDevice, TheWireHoldsWhatHidrawKeepsForAReaderAndThenRefuses) {
    // The host reads in batches; a unit streaming meanwhile must find room for as many reports
    // as the kernel keeps for a hidraw reader (64), or the simulation would lose what a real
    // unit does not. A host that stops reading must not hold the unit up either.
    int queued = 0;
    std::array<uint8_t, 64> report{16};
    while (queued < 10000 && peer->wire.sendReport(report)) {
        report[1] = static_cast<uint8_t>(++queued);
    }
    EXPECT_GE(queued, 64);
    EXPECT_LT(queued, 10000) << "a full wire refuses the report";
    HidFrame frame;
    for (int i = 0; i < queued; ++i) {
        ASSERT_EQ(handle->readFrame(frame), HidReadStatus::Frame) << "report " << i;
        ASSERT_EQ(frame[2], static_cast<uint8_t>(i));
    }
    EXPECT_EQ(handle->readFrame(frame), HidReadStatus::WouldBlock);
}

TEST_F(OpenedSimulatedDevice, AHostThatClosedItsEndCostsTheDeviceItsReportsNotItsProcess) {
    // A write to a pipe nobody reads raises SIGPIPE, which would end the whole test program.
    const HidFrame stop{0, 0xFF};
    ASSERT_TRUE(handle->writeFrame(stop, std::chrono::milliseconds(100)));
    handle.reset();
    const uint8_t report[] = {16};
    EXPECT_TRUE(peer->wire.sendReport(report));
    HidFrame frame{};
    EXPECT_EQ(peer->wire.receiveFrame(frame), HidReadStatus::Frame)
        << "frames written before the close still come";
    EXPECT_EQ(frame[1], 0xFF);
    EXPECT_EQ(peer->wire.receiveFrame(frame), HidReadStatus::Failed) << "then the close";
}

}  // namespace
