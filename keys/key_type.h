#pragma once

#include <cstdint>
#include <string>

// The seven adjustable parameters. The value is the parameter's index in the table, its row in
// the hotkey dialog and on the overlay, and picks its stored record.
enum KeyEventType : int {
    MAXBRAKEFORCE = 0,
    BRAKEOUTLIMIT = 1,
    EXP_THRL = 2,
    EXP_BRK = 3,
    EXP_CLT = 4,
    OPCLT_UPDW = 5,
    OPCLT_LFRG = 6,
};
inline constexpr int kKeyEventTypeCount = 7;

// The parameter's name as the dialog and the overlay show it, on two lines; empty past the table.
std::string parameterName(int type);

// One binding: a key with an exact set of modifiers, or one button of one model of controller.
// Keys are Windows virtual-key codes on every platform, so a stored binding names the same key
// wherever it is loaded.
struct KeyType {
    bool controller = false;
    uint32_t pvid = 0;  // a controller's product id in the high 16 bits, vendor id in the low
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    uint32_t keycode = 0;  // virtual-key code, or a controller's button counted from 1; 0: no binding

    static KeyType key(bool alt, bool ctrl, bool shift, uint32_t keycode) {
        return {false, 0, alt, ctrl, shift, keycode};
    }
    static KeyType button(uint32_t pvid, uint32_t number) {
        return {true, pvid, false, false, false, number};
    }

    // No input has code 0, so the empty binding matches nothing.
    bool isEmpty() const { return keycode == 0; }
    bool matchesKey(bool alt, bool ctrl, bool shift, uint32_t keycode) const;
    bool matchesButton(uint32_t pvid, uint32_t number) const;

    std::string keyCodeString() const;
    // "CTRL + ALT + F5", "[0002:0ABC] B3", or empty for the empty binding.
    std::string toString() const;

    bool operator==(const KeyType&) const = default;
};

// One fixed name per virtual-key code, for display only.
std::string keyName(uint32_t virtualKey);
