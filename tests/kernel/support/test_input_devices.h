/*
 * Four ready-made uinput descriptions for the guest tests: a pad and a wheel with buttons and
 * absolute axes, a keyboard with keys only, and a mouse with buttons and relative axes.
 */
#pragma once

#include <linux/input.h>

#include "uinput_device.h"

// The input devices the guest tests plug in through uinput.
namespace test_input_devices {

inline constexpr uint16_t kPadVendor = 0x045E, kPadProduct = 0x028E;
inline constexpr uint16_t kWheelVendor = 0x046D, kWheelProduct = 0xC24F;

inline UinputDevice::Description pad() {
    return {"Test Pad",
            kPadVendor,
            kPadProduct,
            {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_START, BTN_SELECT},
            {ABS_X, ABS_Y, ABS_RX, ABS_RY},
            {}};
}

inline UinputDevice::Description wheel() {
    return {"Test Wheel",
            kWheelVendor,
            kWheelProduct,
            {BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY2, BTN_TRIGGER_HAPPY3, BTN_TRIGGER_HAPPY4},
            {ABS_WHEEL, ABS_GAS, ABS_BRAKE},
            {}};
}

inline UinputDevice::Description keyboard() {
    return {"Test Keyboard",
            0x1234,
            0x0001,
            {KEY_ESC, KEY_A, KEY_B, KEY_Z, KEY_ENTER, KEY_LEFTCTRL, KEY_F5, KEY_SPACE},
            {},
            {}};
}

inline UinputDevice::Description mouse() {
    // The fields follow Description's order: name, vendor, product, keys, absolute axes, relative
    // axes. So the mouse's axes sit in the last list and its absolute list is empty.
    return {"Test Mouse", 0x1234, 0x0002, {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE}, {}, {REL_X, REL_Y, REL_WHEEL}};
}

}  // namespace test_input_devices
