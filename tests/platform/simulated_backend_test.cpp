#include <gtest/gtest.h>
#include <sys/socket.h>
#include <array>

#include "simulated_hid_backend.h"

namespace {

class EchoPeer : public SimulatedHidPeer {
public:
    void connect(UniqueFd wire) override { this->wire = std::move(wire); }
    UniqueFd wire;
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

TEST(SimulatedHidBackend, OpenHandsThePeerTheFarEndOfTheWire) {
    SimulatedHidBackend backend;
    auto peer = std::make_shared<EchoPeer>();
    backend.plug({"/sim/1", 1, 2, 65, 65}, peer);
    auto handle = backend.open("/sim/1").handle;
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(peer->wire.valid());
    const uint8_t report[] = {1, 0x17, 0};
    ASSERT_EQ(::send(peer->wire.get(), report, sizeof report, 0), 3);
    HidFrame frame;
    ASSERT_EQ(handle->readFrame(frame), HidReadStatus::Frame);
    EXPECT_EQ(frame[0], 0) << "the simulated wire speaks unnumbered hidraw framing";
    EXPECT_EQ(frame[1], 1);
    EXPECT_EQ(frame[2], 0x17);
}

TEST(SimulatedHidBackend, TheWireHoldsWhatHidrawKeepsForAReader) {
    // The host reads in batches; a unit streaming meanwhile must find room for as many reports
    // as the kernel keeps for a hidraw reader (64), or the simulation would lose what a real
    // unit does not.
    SimulatedHidBackend backend;
    auto peer = std::make_shared<EchoPeer>();
    backend.plug({"/sim/1", 1, 2, 65, 65}, peer);
    auto handle = backend.open("/sim/1").handle;
    ASSERT_NE(handle, nullptr);
    const std::array<uint8_t, 64> report{16};
    int queued = 0;
    while (queued < 64 && ::send(peer->wire.get(), report.data(), report.size(), MSG_DONTWAIT) == 64) {
        ++queued;
    }
    EXPECT_EQ(queued, 64);
    HidFrame frame;
    for (int i = 0; i < queued; ++i) {
        ASSERT_EQ(handle->readFrame(frame), HidReadStatus::Frame) << "report " << i;
    }
    EXPECT_EQ(handle->readFrame(frame), HidReadStatus::WouldBlock);
}

}  // namespace
