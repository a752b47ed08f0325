#include "controller_buttons.h"

namespace {

struct ButtonBlock {
    uint16_t firstCode, lastCode;
    uint32_t firstButton;
};

// The kernel's HID input layer puts button usages 1 to 16 into one block of sixteen codes chosen
// by the collection (joystick, game pad, anything else) and usages from 17 on into the
// trigger-happy block. Codes between the blocks (mouse, digitiser, wheel) are no controller buttons.
constexpr ButtonBlock kButtonBlocks[] = {
    {BTN_MISC, BTN_MISC + 15, 1},
    {BTN_JOYSTICK, BTN_JOYSTICK + 15, 1},
    {BTN_GAMEPAD, BTN_GAMEPAD + 15, 1},
    {BTN_TRIGGER_HAPPY, BTN_TRIGGER_HAPPY40, 17},
};
static_assert(BTN_TRIGGER_HAPPY40 - BTN_TRIGGER_HAPPY + 17 == kMaxControllerButton);

}  // namespace

uint32_t controllerButtonNumber(uint16_t keyCode) {
    for (const auto& block : kButtonBlocks) {
        if (keyCode >= block.firstCode && keyCode <= block.lastCode) {
            return block.firstButton + (keyCode - block.firstCode);
        }
    }
    return 0;
}

uint16_t controllerKeyCode(uint16_t firstBlockCode, uint32_t button) {
    if (button < 1 || button > kMaxControllerButton) {
        return 0;
    }
    const auto code = button <= 16 ? firstBlockCode + (button - 1) : BTN_TRIGGER_HAPPY + (button - 17);
    return controllerButtonNumber(static_cast<uint16_t>(code)) == button ? static_cast<uint16_t>(code) : 0;
}

ButtonMask buttonsDown(const KeyBits& keys) {
    ButtonMask buttons = 0;
    for (const auto& block : kButtonBlocks) {
        for (uint16_t code = block.firstCode; code <= block.lastCode; ++code) {
            if (keys.test(code)) {
                buttons |= ButtonMask{1} << (block.firstButton + (code - block.firstCode));
            }
        }
    }
    return buttons;
}
