#include <gtest/gtest.h>
#include <sys/socket.h>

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
    EXPECT_EQ(backend.open("/sim/1"), nullptr);
}

TEST(SimulatedHidBackend, OpenHandsThePeerTheFarEndOfTheWire) {
    SimulatedHidBackend backend;
    auto peer = std::make_shared<EchoPeer>();
    backend.plug({"/sim/1", 1, 2, 65, 65}, peer);
    auto handle = backend.open("/sim/1");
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

}  // namespace
