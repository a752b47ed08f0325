/*
 * Drives ControllerInput against a simulated backend. The fixture registers two callbacks that log
 * each call with its device id and button. Each test plugs, presses, releases or unplugs a
 * simulated pad, then polls until the log or the backend's count of open controllers reaches the
 * expected size. Callbacks arrive asynchronously, so every check waits, with a five-second limit,
 * instead of reading the log right after a press.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "controller_input.h"
#include "simulated_controller_backend.h"

namespace {

constexpr uint32_t kGamePadPvid = 0x0002'0ABC;
constexpr char kPadPath[] = "/dev/input/event17";

class ControllerInputTest : public testing::Test {
protected:
    // backend is declared before input, so it is built first and can be passed to input's
    // constructor; both callbacks are registered before any test calls start.
    ControllerInputTest() : backend(std::make_shared<SimulatedControllerBackend>()), input(backend) {
        input.addCallback([this](uint32_t devPvid, uint32_t button) {
            calls.push_back({"first", devPvid, button});
        });
        input.addCallback([this](uint32_t devPvid, uint32_t button) {
            calls.push_back({"second", devPvid, button});
        });
    }

    struct Call {
        std::string callback;
        uint32_t devPvid, button;
        bool operator==(const Call&) const = default;
    };

    // Polls the Qt event loop until the count matches exactly or five seconds pass; a timeout
    // returns false, which the tests turn into a failed assertion.
    bool waitForOpenControllers(size_t count) {
        return QTest::qWaitFor([&] { return backend->openControllerCount() == count; }, 5000);
    }
    bool waitForCalls(size_t count) {
        return QTest::qWaitFor([&] { return calls.size() >= count; }, 5000);
    }

    std::shared_ptr<SimulatedControllerBackend> backend;
    ControllerInput input;
    std::vector<Call> calls;
};

TEST_F(ControllerInputTest, PressCallsEveryCallbackInRegistrationOrder) {
    auto pad = backend->plug(kPadPath, kSimulatedGamePad);
    input.start();
    ASSERT_EQ(backend->openControllerCount(), 1u) << "controllers present are opened at the start";
    ASSERT_TRUE(pad->press({4, 2}));
    ASSERT_TRUE(waitForCalls(4));
    // Buttons pressed together are expected in ascending order, 2 before 4, and for each button
    // both callbacks run in the order they were added.
    EXPECT_EQ(calls, (std::vector<Call>{{"first", kGamePadPvid, 2},
                                        {"second", kGamePadPvid, 2},
                                        {"first", kGamePadPvid, 4},
                                        {"second", kGamePadPvid, 4}}));
    // A release adds no calls: after it and a press of button 2 the log must grow from exactly 4
    // to exactly 6.
    ASSERT_TRUE(pad->release({4, 2}));
    ASSERT_TRUE(pad->press({2}));
    ASSERT_TRUE(waitForCalls(6));
    EXPECT_EQ(calls.size(), 6u);
}

TEST_F(ControllerInputTest, UnpluggedPadLeavesAndWorksAgainWhenPluggedBack) {
    input.start();
    auto pad = backend->plug(kPadPath, kSimulatedGamePad);
    ASSERT_TRUE(waitForOpenControllers(1)) << "arrivals after the start are followed";
    ASSERT_TRUE(pad->press({1}));
    backend->unplug(kPadPath);
    ASSERT_TRUE(waitForOpenControllers(0));
    EXPECT_FALSE(pad->press({})) << "the unplugged pad's wire is gone";

    pad = backend->plug(kPadPath, kSimulatedGamePad);
    ASSERT_TRUE(waitForOpenControllers(1));
    // The log still holds the calls from before the unplug, so the new press is checked from this
    // offset.
    const size_t before = calls.size();
    ASSERT_TRUE(pad->press({3}));
    ASSERT_TRUE(waitForCalls(before + 2));
    EXPECT_EQ(calls[before], (Call{"first", kGamePadPvid, 3}));
}

}  // namespace
