// Runs in the guest (tests/kernel/guest_runner.sh): the keyboard fallback of a session without
// X, reading keyboards made through uinput.
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "adjustable_parameters.h"
#include "key_observer.h"
#include "test_input_devices.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kF5 = 0x74;

class KernelKeyboardFallback : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("DISPLAY");
        parameters.setIncreaseKey(EXP_THRL, KeyType::key(false, true, false, kF5));
        parameters.addNotifyCallback([this](const AdjustableParameter& parameter, AdjustmentReason reason) {
            if (parameter.type == EXP_THRL && reason == AdjustmentReason::Increase) {
                ++steps;
            }
        });
    }

    void start() {
        observer = createKeyObserver();
        ASSERT_TRUE(observer->available()) << observer->unavailableReason();
        observer->setCallback([this](const KeyRelease& release) { parameters.handleKeyRelease(release); });
    }

    // Types Ctrl+F5 on the keyboard, again every 200 ms until the parameter stepped or the bound
    // passed; the releases reach the parameters as the window thread hands them on.
    bool typeCtrlF5Until(UinputDevice& keyboard, int wantedSteps, std::chrono::milliseconds bound = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (steps < wantedSteps && std::chrono::steady_clock::now() < deadline) {
            keyboard.key(KEY_LEFTCTRL, true);
            keyboard.key(KEY_F5, true);
            keyboard.key(KEY_F5, false);
            keyboard.key(KEY_LEFTCTRL, false);
            pollfd ready{observer->readyDescriptor(), POLLIN, 0};
            if (::poll(&ready, 1, 200) > 0) {
                observer->processReleases();
            }
        }
        return steps >= wantedSteps;
    }

    // Types F5 alone on the keyboard, again every 200 ms until a release of F5 that `wanted`
    // holds is seen or the bound passed.
    bool typeF5Until(UinputDevice& keyboard, const std::function<bool(const KeyRelease&)>& wanted,
                     std::chrono::milliseconds bound = 10s) {
        bool seen = false;
        observer->setCallback([&](const KeyRelease& release) {
            seen = seen || (release.virtualKey == kF5 && wanted(release));
            parameters.handleKeyRelease(release);
        });
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            keyboard.key(KEY_F5, true);
            keyboard.key(KEY_F5, false);
            pollfd ready{observer->readyDescriptor(), POLLIN, 0};
            if (::poll(&ready, 1, 200) > 0) {
                observer->processReleases();
            }
        }
        observer->setCallback([this](const KeyRelease& release) { parameters.handleKeyRelease(release); });
        return seen;
    }

    AdjustableParameters parameters;
    std::unique_ptr<KeyObserver> observer;
    int steps = 0;
};

TEST_F(KernelKeyboardFallback, ABoundCtrlF5ReleasedOnAKeyboardStepsTheParameterOnce) {
    UinputDevice keyboard(test_input_devices::keyboard());
    start();
    ASSERT_TRUE(typeCtrlF5Until(keyboard, 1)) << "Ctrl+F5 on " << keyboard.eventNode() << " was not seen";
    // The first Ctrl+F5 seen may be one of several typed; one more shows each steps once.
    const int before = steps;
    keyboard.key(KEY_LEFTCTRL, true);
    keyboard.key(KEY_F5, true);
    keyboard.key(KEY_F5, false);
    keyboard.key(KEY_F5, true);
    keyboard.key(KEY_LEFTCTRL, false);
    keyboard.key(KEY_F5, false);  // F5 alone now: no binding
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Ctrl's release from the typing above may still be on its way: the sequence ends with F5
    // alone, and only that says all of it was seen.
    std::vector<KeyRelease> seen;
    const auto endSeen = [&seen] {
        return !seen.empty() && seen.back() == KeyRelease{kF5, false, false, false};
    };
    observer->setCallback([&](const KeyRelease& release) {
        seen.push_back(release);
        parameters.handleKeyRelease(release);
    });
    while (!endSeen() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{observer->readyDescriptor(), POLLIN, 0};
        if (::poll(&ready, 1, 100) > 0) {
            observer->processReleases();
        }
    }
    ASSERT_TRUE(endSeen()) << "the release of F5 alone was not seen";
    const auto withCtrl = std::count_if(seen.begin(), seen.end(), [](const KeyRelease& release) {
        return release.virtualKey == kF5 && release.ctrl;
    });
    EXPECT_EQ(withCtrl, 1) << "one release of F5 with Ctrl held";
    EXPECT_EQ(steps - before, 1) << "only the release with Ctrl held steps";
}

// Ctrl held on one keyboard counts for F5 on another, until that keyboard is pulled out with
// Ctrl still down: then F5 is F5 again, and a keyboard plugged in afresh holds nothing.
TEST_F(KernelKeyboardFallback, CtrlHeldOnAKeyboardPulledOutIsHeldNoMore) {
    UinputDevice kept(test_input_devices::keyboard());
    UinputDevice pulled(test_input_devices::keyboard());
    start();
    ASSERT_TRUE(typeCtrlF5Until(kept, 1)) << "Ctrl+F5 on " << kept.eventNode() << " was not seen";

    pulled.key(KEY_LEFTCTRL, true);
    ASSERT_TRUE(typeF5Until(kept, [&](const KeyRelease& r) { return r.ctrl; }))
        << "Ctrl held on the other keyboard was not counted";
    pulled.unplug();
    EXPECT_TRUE(typeF5Until(kept, [&](const KeyRelease& r) { return !r.ctrl; }))
        << "Ctrl stays held after its keyboard was pulled out";

    UinputDevice pluggedAgain(test_input_devices::keyboard());
    const int before = steps;
    EXPECT_TRUE(typeCtrlF5Until(pluggedAgain, before + 1)) << "the keyboard plugged in again was not read";
    EXPECT_TRUE(typeF5Until(pluggedAgain, [&](const KeyRelease& r) { return !r.ctrl; }))
        << "the keyboard plugged in again holds Ctrl";
}

TEST_F(KernelKeyboardFallback, AKeyboardPluggedInAfterStartIsReadToo) {
    start();
    UinputDevice keyboard(test_input_devices::keyboard());
    EXPECT_TRUE(typeCtrlF5Until(keyboard, 1)) << "the keyboard plugged in after start was not read";
}

}  // namespace
