/*
 * Feeds ControllerEventDecoder scripted evdev sequences and checks which button presses each event
 * yields. The decoder is built with a callback that returns the kernel's currently held keys. The
 * test answers it with the case's keys at opening until a SYN_DROPPED has been fed, and with the
 * post-overflow keys from then on. Each event goes through take(), and the buttons it returns are
 * collected in forEachButton order and compared with the step's expected presses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controller_event_decoder.h"

namespace {

// One step of a sequence: an event as the device delivers it, or, with `dropped`, keys that
// change in the kernel's state while the reader's queue has overflowed and loses them.
struct Step {
    // The defaults make a plain SYN_REPORT step that expects no press.
    uint16_t type = EV_SYN, code = SYN_REPORT;
    int32_t value = 0;
    // The buttons that take() must return for this very event; key steps leave it empty, so only
    // reports may fire.
    std::vector<uint32_t> expectedPresses;
};

Step key(uint16_t code, int32_t value) {
    return {EV_KEY, code, value, {}};
}
Step report(std::vector<uint32_t> presses = {}) {
    return {EV_SYN, SYN_REPORT, 0, std::move(presses)};
}
Step dropped() {
    return {EV_SYN, SYN_DROPPED, 0, {}};
}

struct DecoderCase {
    const char* name;
    // The keys the callback reports whenever the decoder asks before any overflow.
    std::vector<uint16_t> heldAtOpening;
    std::vector<Step> steps;
    std::vector<uint16_t> heldAfterOverflow;  // the kernel's key state read after SYN_DROPPED
};

TEST(ControllerEventDecoder, FiresEachPressOnceAtTheReportThatShowsIt) {
    // Trace of the mid-press overflow case: SOUTH goes down, the queue overflows and a stale
    // release arrives before the next report. That report still fires button 1, because the
    // kernel's state shows SOUTH held and it was never told. A later release then fires nothing.
    // In the opening case, trigger-happy 20 shows up as button 36.
    const DecoderCase cases[] = {
        {"press, hold, release, press again",
         {},
         {key(BTN_SOUTH, 1), report({1}), key(BTN_SOUTH, 2), report(), report(), key(BTN_SOUTH, 0), report(),
          key(BTN_SOUTH, 1), report({1})},
         {}},
        {"two buttons in one report fire in button order",
         {},
         {key(BTN_TRIGGER_HAPPY1, 1), key(BTN_EAST, 1), key(BTN_SOUTH, 1), report({1, 2, 17})},
         {}},
        {"a press fires at the end of its report, not at its key event",
         {},
         {key(BTN_SOUTH, 1), key(BTN_EAST, 1), key(BTN_SOUTH, 0), report({2})},
         {}},
        {"buttons held at opening fire once at the first report",
         {BTN_TRIGGER, BTN_TRIGGER_HAPPY20},
         {report({1, 36}), report(), key(BTN_TRIGGER, 0), report(), key(BTN_TRIGGER, 1), report({1})},
         {}},
        {"keys that are no controller buttons fire nothing",
         {},
         {key(KEY_A, 1), key(BTN_LEFT, 1), key(BTN_DIGI, 1), report()},
         {}},
        {"overflow in the middle of a press: the kernel's state shows it down",
         {},
         {key(BTN_SOUTH, 1), dropped(), key(BTN_SOUTH, 0), report({1}), report(), key(BTN_SOUTH, 0),
          report()},
         {BTN_SOUTH}},
        {"overflow after a press already told: no second press",
         {},
         {key(BTN_SOUTH, 1), report({1}), dropped(), report(), key(BTN_EAST, 1), report({2})},
         {BTN_SOUTH}},
        {"overflow that swallowed a release and a new press of other buttons",
         {},
         {key(BTN_SOUTH, 1), report({1}), dropped(), key(BTN_NORTH, 1), report({4}), key(BTN_SOUTH, 1),
          report({1})},
         {BTN_NORTH}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool overflowed = false;
        ControllerEventDecoder decoder([&] {
            KeyBits keys;
            // Reads `overflowed` at call time, so the answer depends on when the decoder asks.
            for (const uint16_t code : overflowed ? c.heldAfterOverflow : c.heldAtOpening) {
                keys.set(code);
            }
            return keys;
        });
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            // This is set before take() sees the event, so a state read the decoder makes while
            // handling SYN_DROPPED already gets the post-overflow keys.
            overflowed = overflowed || (step.type == EV_SYN && step.code == SYN_DROPPED);
            std::vector<uint32_t> presses;
            forEachButton(decoder.take(inputEvent(step.type, step.code, step.value)),
                          [&](uint32_t button) { presses.push_back(button); });
            EXPECT_EQ(presses, step.expectedPresses);
        }
    }
}

}  // namespace
