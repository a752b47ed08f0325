/*
 * Checks how ControllerEnvironment::fromEnvironment sets up simulated game pads from
 * TUNEWELL_SIMULATE_PADS. It also checks that a simulated pad, read through the backend with an
 * observer attached, presses its buttons one after another. Each test sets the variables, builds
 * the environment and unsets them at once, so later cases and tests start without them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "controller_environment.h"
#include "wait_until.h"

namespace {

TEST(ControllerEnvironment, SimulatesTheNumberOfPadsAskedFor) {
    struct Case {
        const char* value;
        size_t pads;
    };
    // Unparsable and negative counts give no pads, and large counts are capped, so 500 yields the
    // 64 the environment creates at most.
    const Case cases[] = {{"2", 2}, {"0", 0}, {"pads", 0}, {"-3", 0}, {"500", 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("TUNEWELL_SIMULATE_PADS", c.value, 1);
        const auto environment = ControllerEnvironment::fromEnvironment();
        ::unsetenv("TUNEWELL_SIMULATE_PADS");
        // Even with zero pads a simulated backend exists, so findDevices and openControllerCount
        // can still be called on it.
        ASSERT_NE(environment.simulatedBackend, nullptr);
        EXPECT_EQ(environment.simulatedPads.size(), c.pads);
        environment.backend->findDevices();
        EXPECT_EQ(environment.backend->openControllerCount(), c.pads);
    }
}

// Records the descriptor of each opened pad and the button number of each press, in the order they
// arrive.
class PressRecorder : public ControllerBackend::Observer {
public:
    void controllerOpened(int descriptor) override { descriptors.push_back(descriptor); }
    void controllerClosing(int) override {}
    void controllerButtonPressed(uint32_t, uint32_t button) override { buttons.push_back(button); }

    std::vector<int> descriptors;
    std::vector<uint32_t> buttons;
};

TEST(ControllerEnvironment, SimulatedPadsPressTheirButtonsInTurnWhenAskedTo) {
    ::setenv("TUNEWELL_SIMULATE_PADS", "1", 1);
    ::setenv("TUNEWELL_SIMULATE_PADS_HZ", "1000", 1);
    const auto environment = ControllerEnvironment::fromEnvironment();
    ::unsetenv("TUNEWELL_SIMULATE_PADS");
    ::unsetenv("TUNEWELL_SIMULATE_PADS_HZ");
    PressRecorder recorder;
    environment.backend->addObserver(&recorder);
    environment.backend->findDevices();
    ASSERT_EQ(recorder.descriptors.size(), 1u);
    // waitUntil retries the lambda, and each try reads the pad once, which is what delivers
    // presses to the recorder.
    ASSERT_TRUE(waitUntil([&] {
        environment.backend->readController(recorder.descriptors[0]);
        return recorder.buttons.size() >= 3;
    })) << "presses seen: "
        << recorder.buttons.size();
    // The first presses may have gone out before the pad was read; the ones seen follow in turn.
    for (size_t i = 1; i < recorder.buttons.size(); ++i) {
        // Buttons cycle through the pad: button 3 is followed by 4, and after the last button,
        // kSimulatedGamePad.buttons, the modulo wraps back to 1.
        EXPECT_EQ(recorder.buttons[i], recorder.buttons[i - 1] % kSimulatedGamePad.buttons + 1);
    }
    environment.backend->removeObserver(&recorder);
}

}  // namespace
