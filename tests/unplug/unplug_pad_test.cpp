#include <gtest/gtest.h>

#include <random>
#include <set>

#include "recording_controller_observer.h"
#include "simulated_controller_backend.h"

namespace {

constexpr uint32_t kGamePadPvid = 0x0002'0ABC;
const std::string kPath = "/dev/input/event17";

// A pad pulled out with buttons down, in the middle of a report or between reports, with its
// last events read or still waiting: it is closed, tells no press it did not make, and plugged in
// again it is opened anew and its presses count again.
TEST(UnplugAtEveryStep, GamePadMidPress) {
    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](uint32_t n) {
            return std::uniform_int_distribution<uint32_t>(0, n - 1)(random);
        };
        SimulatedControllerBackend backend;
        RecordingControllerObserver observer;
        backend.addObserver(&observer);
        auto pad = backend.plug(kPath, kSimulatedGamePad);
        backend.processHotplug();
        ASSERT_EQ(observer.open.size(), 1u);
        const int descriptor = observer.open.front();

        std::set<uint32_t> pressedInReports;  // only these may be told
        std::set<uint32_t> unfinished;        // keys down in a report the next one completes
        for (uint32_t step = pick(6); step > 0; --step) {
            const uint32_t button = 1 + pick(kSimulatedGamePad.buttons);
            switch (pick(3)) {
                case 0:
                    pad->press({button});
                    pressedInReports.insert(button);
                    pressedInReports.merge(unfinished);
                    break;
                case 1:
                    pad->release({button});
                    pressedInReports.merge(unfinished);
                    break;
                default: {
                    // A key going down in a report that only the next press or release ends.
                    const input_event down =
                        inputEvent(EV_KEY, controllerKeyCode(kSimulatedGamePad.firstBlockCode, button), 1);
                    pad->send({&down, 1});
                    unfinished.insert(button);
                    break;
                }
            }
            if (pick(2) == 0) {
                backend.readController(descriptor);
            }
        }
        backend.unplug(kPath);
        backend.processHotplug();
        if (!observer.open.empty()) {
            backend.readController(descriptor);  // the wire's end tells the rest
        }
        EXPECT_TRUE(observer.open.empty()) << "the pulled pad is still open";
        for (const auto& press : observer.presses) {
            EXPECT_TRUE(pressedInReports.count(press.button))
                << "button " << press.button << " was never pressed";
        }

        const auto pressesBeforeReplug = observer.presses.size();
        pad = backend.plug(kPath, kSimulatedGamePad);
        backend.processHotplug();
        ASSERT_EQ(observer.open.size(), 1u) << "the pad did not come back";
        ASSERT_TRUE(pad->press({7}));
        backend.readController(observer.open.front());
        EXPECT_EQ(std::vector(observer.presses.begin() + static_cast<std::ptrdiff_t>(pressesBeforeReplug),
                              observer.presses.end()),
                  (std::vector<RecordingControllerObserver::Press>{{kGamePadPvid, 7}}));
    }
}

}  // namespace
