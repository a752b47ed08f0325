/*
 * Pins down how Linux key codes map to controller button numbers. Button 0 means no button. The
 * miscellaneous, joystick and gamepad blocks each number their sixteen codes 1 to 16, and the
 * trigger-happy codes continue from 17. The tests check the mapping case by case, send every
 * button of each block through controllerKeyCode and back, and check that held keys report buttons
 * above 31 as separate numbers.
 */
#include <gtest/gtest.h>

#include "controller_buttons.h"

namespace {

struct ButtonCase {
    uint16_t keyCode;
    uint32_t button;
};

TEST(ControllerButtons, NumberEachKeyCodeAsTheButtonUsageTheKernelReceived) {
    // Trigger-happy codes count on from 16, so BTN_TRIGGER_HAPPYn is button 16 + n: 1 gives 17, 16
    // gives 32 and 40 gives 56. The code just past 40 gives 0 again.
    const ButtonCase cases[] = {
        {KEY_A, 0},
        {BTN_MISC - 1, 0},
        {BTN_0, 1},
        {BTN_9, 10},
        {BTN_MISC + 15, 16},
        {BTN_LEFT, 0},  // mouse buttons lie between the miscellaneous and the joystick blocks
        {BTN_JOYSTICK - 1, 0},
        {BTN_TRIGGER, 1},
        {BTN_THUMB, 2},
        {BTN_DEAD, 16},
        {BTN_SOUTH, 1},
        {BTN_EAST, 2},
        {BTN_C, 3},
        {BTN_THUMBR, 15},
        {BTN_GAMEPAD + 15, 16},
        {BTN_DIGI, 0},
        {BTN_GEAR_UP, 0},
        {BTN_TRIGGER_HAPPY - 1, 0},
        {BTN_TRIGGER_HAPPY1, 17},
        {BTN_TRIGGER_HAPPY16, 32},
        {BTN_TRIGGER_HAPPY40, 56},
        {BTN_TRIGGER_HAPPY40 + 1, 0},
        {KEY_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(controllerButtonNumber(c.keyCode), c.button);
    }
}

TEST(ControllerButtons, CodeEveryButtonOfEachBlockBackToItsNumber) {
    for (const uint16_t block : {BTN_MISC, BTN_JOYSTICK, BTN_GAMEPAD}) {
        for (uint32_t button = 1; button <= kMaxControllerButton; ++button) {
            SCOPED_TRACE(testing::Message() << block << " button " << button);
            // A code of 0 means no code exists for that block and button, so every valid button
            // must get a non-zero one.
            const uint16_t code = controllerKeyCode(block, button);
            ASSERT_NE(code, 0);
            EXPECT_EQ(controllerButtonNumber(code), button);
        }
        // Button 0 and one past kMaxControllerButton lie outside the valid range on both sides,
        // and both must be refused with 0.
        EXPECT_EQ(controllerKeyCode(block, 0), 0);
        EXPECT_EQ(controllerKeyCode(block, kMaxControllerButton + 1), 0);
    }
    EXPECT_EQ(controllerKeyCode(BTN_MOUSE, 1), 0) << "no controller block starts there";
}

TEST(ControllerButtons, TellButtonsAboveThirtyOneApart) {
    KeyBits keys;
    keys.set(BTN_TRIGGER_HAPPY16);  // button 32
    keys.set(BTN_TRIGGER_HAPPY40);  // button 56
    keys.set(BTN_SOUTH);            // button 1
    keys.set(BTN_LEFT);             // no controller button
    std::vector<uint32_t> buttons;
    // buttonsDown turns the held keys into a button set, and forEachButton visits it in ascending
    // order. BTN_LEFT adds nothing, while 32 and 56 must come out as their own numbers.
    forEachButton(buttonsDown(keys), [&](uint32_t button) { buttons.push_back(button); });
    EXPECT_EQ(buttons, (std::vector<uint32_t>{1, 32, 56}));
}

}  // namespace
