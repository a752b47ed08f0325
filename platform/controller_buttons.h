#pragma once

#include <linux/input.h>

#include <bit>
#include <bitset>
#include <cstdint>

// Every key of an event device, as the kernel keeps it: bit n = key code n is down.
using KeyBits = std::bitset<KEY_CNT>;

// The buttons of one controller: bit n = button n is down. The kernel's button codes reach
// button 56, so all of them are told apart.
using ButtonMask = uint64_t;
inline constexpr uint32_t kMaxControllerButton = 56;
static_assert(kMaxControllerButton < 64);

// The button number a key code stands for: the HID button usage the kernel received, so the
// first button is 1 as on Windows. 0 for a code that is no controller button.
uint32_t controllerButtonNumber(uint16_t keyCode);

// The key code the kernel gives button `button` of a controller whose first buttons use the
// block starting at `firstBlockCode` (BTN_JOYSTICK, BTN_GAMEPAD or BTN_MISC); 0 when none does.
uint16_t controllerKeyCode(uint16_t firstBlockCode, uint32_t button);

// The buttons that the down keys stand for.
ButtonMask buttonsDown(const KeyBits& keys);

// Calls visit(button) for every button of the mask, lowest number first.
template <typename Visit>
void forEachButton(ButtonMask buttons, Visit visit) {
    while (buttons != 0) {
        visit(static_cast<uint32_t>(std::countr_zero(buttons)));
        buttons &= buttons - 1;
    }
}
