#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <string>
#include <vector>

#include "recording_controller_observer.h"
#include "simulated_controller_backend.h"

namespace {

using Press = RecordingControllerObserver::Press;
using RecordingObserver = RecordingControllerObserver;

constexpr uint32_t kGamePadPvid = 0x0002'0ABC;
constexpr uint32_t kWheelPvid = 0x0101'0DEF;

class SimulatedControllers : public testing::Test {
protected:
    SimulatedControllers() { backend.addObserver(&observer); }

    void readAll() {
        for (const int descriptor : std::vector<int>(observer.open)) {
            backend.readController(descriptor);
        }
    }

    SimulatedControllerBackend backend;
    RecordingObserver observer;
};

TEST_F(SimulatedControllers, OpenOnlyControllersAndKnowEveryDeviceOnce) {
    backend.plug("/dev/input/event17", kSimulatedGamePad);
    backend.plugOther({"/dev/input/event3", 0x1A2B, 0x0011, false});
    backend.plugOther({"/dev/input/event19", 0x03EB, 0x2406, false});
    backend.findDevices();
    backend.processHotplug();  // the three arrivals find nothing new
    ASSERT_EQ(backend.knownDevices().size(), 3u);
    EXPECT_EQ(backend.openings(), 1) << "devices that are no controllers are never opened";
    EXPECT_EQ(observer.open.size(), 1u);
}

TEST_F(SimulatedControllers, TellPressesWithTheControllersIdentityInReportOrder) {
    auto pad = backend.plug("/dev/input/event17", kSimulatedGamePad);
    auto wheel = backend.plug("/dev/input/event18", kSimulatedWheel);
    backend.processHotplug();
    ASSERT_EQ(observer.open.size(), 2u);
    ASSERT_TRUE(pad->press({3, 1}));
    ASSERT_TRUE(pad->press({2}));
    ASSERT_TRUE(pad->release({1, 2, 3}));
    ASSERT_TRUE(wheel->press({33}));
    ASSERT_TRUE(wheel->press({40, 13}));
    readAll();
    EXPECT_EQ(observer.presses, (std::vector<Press>{{kGamePadPvid, 1},
                                                    {kGamePadPvid, 3},
                                                    {kGamePadPvid, 2},
                                                    {kWheelPvid, 33},
                                                    {kWheelPvid, 13},
                                                    {kWheelPvid, 40}}));
}

TEST_F(SimulatedControllers, ButtonHeldAtPlugInFiresOnceWhenOpened) {
    auto pad = backend.plug("/dev/input/event17", kSimulatedGamePad);
    ASSERT_FALSE(pad->press({5, 2})) << "nobody reads the pad yet";
    backend.processHotplug();
    EXPECT_EQ(observer.presses, (std::vector<Press>{{kGamePadPvid, 2}, {kGamePadPvid, 5}}));
    ASSERT_TRUE(pad->press({1}));
    ASSERT_TRUE(pad->release({5}));
    readAll();
    EXPECT_EQ(observer.presses,
              (std::vector<Press>{{kGamePadPvid, 2}, {kGamePadPvid, 5}, {kGamePadPvid, 1}}));
}

TEST_F(SimulatedControllers, UnpluggedMidReadLeavesTheListAndWorksAgainWhenPluggedBack) {
    auto pad = backend.plug("/dev/input/event17", kSimulatedGamePad);
    backend.processHotplug();
    ASSERT_TRUE(pad->press({1}));
    backend.unplug("/dev/input/event17");
    readAll();
    EXPECT_EQ(observer.presses, (std::vector<Press>{{kGamePadPvid, 1}})) << "what was sent before is read";
    EXPECT_TRUE(observer.open.empty());
    EXPECT_EQ(backend.openControllerCount(), 0u);
    EXPECT_TRUE(backend.knownDevices().empty());
    backend.processHotplug();

    pad = backend.plug("/dev/input/event17", kSimulatedGamePad);
    backend.processHotplug();
    ASSERT_EQ(observer.open.size(), 1u);
    ASSERT_TRUE(pad->press({1}));
    readAll();
    EXPECT_EQ(observer.presses, (std::vector<Press>{{kGamePadPvid, 1}, {kGamePadPvid, 1}}));
}

TEST_F(SimulatedControllers, RemovedPathIsForgottenEvenUnreadAndMayReturnAsAnotherDevice) {
    backend.plugOther({"/dev/input/event17", 0x1A2B, 0x0011, false});
    backend.processHotplug();
    backend.unplug("/dev/input/event17");
    auto pad = backend.plug("/dev/input/event17", kSimulatedGamePad);
    backend.processHotplug();
    ASSERT_EQ(observer.open.size(), 1u) << "the node's new device is a controller";
    ASSERT_TRUE(pad->press({2}));
    readAll();
    EXPECT_EQ(observer.presses, (std::vector<Press>{{kGamePadPvid, 2}}));
}

TEST_F(SimulatedControllers, ControllerThatCannotBeOpenedIsTriedAgainAtTheNextArrival) {
    backend.plugOther({"/dev/input/event20", 0x0ABC, 0x0002, true});  // no pad answers it
    backend.processHotplug();
    EXPECT_TRUE(backend.knownDevices().empty());
    backend.plugOther({"/dev/input/event3", 0x1A2B, 0x0011, false});
    backend.processHotplug();
    EXPECT_EQ(backend.openings(), 2);
    EXPECT_EQ(backend.knownDevices().size(), 1u);
}

TEST_F(SimulatedControllers, ReportsWithoutKeyEventsNeverWakeTheReader) {
    auto pad = backend.plug("/dev/input/event17", kSimulatedGamePad);
    backend.processHotplug();
    ASSERT_EQ(observer.open.size(), 1u);
    const input_event axes[] = {inputEvent(EV_ABS, ABS_X, 100), inputEvent(EV_MSC, MSC_SCAN, 9),
                                inputEvent(EV_SYN, SYN_REPORT, 0), inputEvent(EV_ABS, ABS_Y, 7),
                                inputEvent(EV_SYN, SYN_REPORT, 0)};
    ASSERT_TRUE(pad->send(axes));
    pollfd readable{observer.open[0], POLLIN, 0};
    EXPECT_EQ(::poll(&readable, 1, 0), 0);
    const input_event mixed[] = {inputEvent(EV_ABS, ABS_X, 1), inputEvent(EV_SYN, SYN_REPORT, 0),
                                 inputEvent(EV_KEY, BTN_SOUTH, 1), inputEvent(EV_ABS, ABS_X, 2),
                                 inputEvent(EV_SYN, SYN_REPORT, 0)};
    ASSERT_TRUE(pad->send(mixed));
    readAll();
    EXPECT_EQ(observer.presses, (std::vector<Press>{{kGamePadPvid, 1}}));
}

}  // namespace
