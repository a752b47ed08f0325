/*
 * Gives readable names to key codes, parameter types and bindings, and decides whether a key
 * release or a controller button matches a binding. A 256-entry name table is built once at
 * initialisation, and keyName falls back to hex outside it. toString uses keyName for keyboard
 * bindings, while controller bindings print their pvid and button number.
 */
#include "key_type.h"

#include <array>
#include <cstdio>

namespace {

// Filled by a lambda run once; codes never assigned stay empty strings, which keyName treats as
// unnamed.
const std::array<std::string, 256> kKeyNames = [] {
    std::array<std::string, 256> n{};
    n[0x01] = "Left Button";
    n[0x02] = "Right Button";
    n[0x03] = "Cancel";
    n[0x04] = "Middle Button";
    n[0x05] = "X Button 1";
    n[0x06] = "X Button 2";
    n[0x08] = "Backspace";
    n[0x09] = "Tab";
    n[0x0C] = "Clear";
    n[0x0D] = "Enter";
    n[0x10] = "Shift";
    n[0x11] = "Ctrl";
    n[0x12] = "Alt";
    n[0x13] = "Pause";
    n[0x14] = "Caps Lock";
    n[0x15] = "Kana";
    n[0x17] = "Junja";
    n[0x18] = "Final";
    n[0x19] = "Kanji";
    n[0x1B] = "Esc";
    n[0x1C] = "Convert";
    n[0x1D] = "Non Convert";
    n[0x1E] = "Accept";
    n[0x1F] = "Mode Change";
    n[0x20] = "Space";
    n[0x21] = "Page Up";
    n[0x22] = "Page Down";
    n[0x23] = "End";
    n[0x24] = "Home";
    n[0x25] = "Left";
    n[0x26] = "Up";
    n[0x27] = "Right";
    n[0x28] = "Down";
    n[0x29] = "Select";
    n[0x2A] = "Print";
    n[0x2B] = "Execute";
    n[0x2C] = "Print Screen";
    n[0x2D] = "Insert";
    n[0x2E] = "Delete";
    n[0x2F] = "Help";
    // Digit and letter codes equal their ASCII characters, so each one names itself: code 0x41 is
    // "A".
    for (char c = '0'; c <= '9'; ++c) {
        n[static_cast<size_t>(c)] = std::string(1, c);
    }
    for (char c = 'A'; c <= 'Z'; ++c) {
        n[static_cast<size_t>(c)] = std::string(1, c);
    }
    n[0x5B] = "Left Windows";
    n[0x5C] = "Right Windows";
    n[0x5D] = "Menu";
    n[0x5F] = "Sleep";
    for (int i = 0; i < 10; ++i) {
        n[0x60 + i] = "Num " + std::to_string(i);
    }
    n[0x6A] = "Num *";
    n[0x6B] = "Num +";
    n[0x6C] = "Separator";
    n[0x6D] = "Num -";
    n[0x6E] = "Num .";
    n[0x6F] = "Num /";
    // 0x70 to 0x87 become "F1" to "F24".
    for (int i = 0; i < 24; ++i) {
        n[0x70 + i] = "F" + std::to_string(i + 1);
    }
    n[0x90] = "Num Lock";
    n[0x91] = "Scroll Lock";
    n[0xA0] = "Left Shift";
    n[0xA1] = "Right Shift";
    n[0xA2] = "Left Ctrl";
    n[0xA3] = "Right Ctrl";
    n[0xA4] = "Left Alt";
    n[0xA5] = "Right Alt";
    n[0xA6] = "Browser Back";
    n[0xA7] = "Browser Forward";
    n[0xA8] = "Browser Refresh";
    n[0xA9] = "Browser Stop";
    n[0xAA] = "Browser Search";
    n[0xAB] = "Browser Favorites";
    n[0xAC] = "Browser Home";
    n[0xAD] = "Volume Mute";
    n[0xAE] = "Volume Down";
    n[0xAF] = "Volume Up";
    n[0xB0] = "Next Track";
    n[0xB1] = "Previous Track";
    n[0xB2] = "Stop Media";
    n[0xB3] = "Play/Pause";
    n[0xB4] = "Mail";
    n[0xB5] = "Media Select";
    n[0xB6] = "Application 1";
    n[0xB7] = "Application 2";
    n[0xBA] = ";";
    n[0xBB] = "=";
    n[0xBC] = ",";
    n[0xBD] = "-";
    n[0xBE] = ".";
    n[0xBF] = "/";
    n[0xC0] = "`";
    n[0xDB] = "[";
    n[0xDC] = "\\";
    n[0xDD] = "]";
    n[0xDE] = "'";
    n[0xDF] = "OEM 8";
    n[0xE2] = "OEM 102";
    n[0xE5] = "Process";
    n[0xF6] = "Attn";
    n[0xF7] = "CrSel";
    n[0xF8] = "ExSel";
    n[0xF9] = "Erase EOF";
    n[0xFA] = "Play";
    n[0xFB] = "Zoom";
    n[0xFD] = "PA1";
    n[0xFE] = "OEM Clear";
    return n;
}();

}  // namespace

std::string keyName(uint32_t virtualKey) {
    if (virtualKey < kKeyNames.size() && !kKeyNames[virtualKey].empty()) {
        return kKeyNames[virtualKey];
    }
    // Codes nobody assigned still get a name that tells them apart.
    char hex[16];
    // Example: 0x07 prints "0x07", and 0x1A3, beyond the table, prints "0x1A3"; the buffer has
    // room for all eight hex digits.
    std::snprintf(hex, sizeof hex, "0x%02X", virtualKey);
    return hex;
}

std::string parameterName(int type) {
    static constexpr std::array<const char*, kKeyEventTypeCount> names = {
        "Maximum\nBrake force",           "Brake Output\nLimit",       "Throttle curve\nExponential",
        "Brake curve\nExponential",       "Clutch curve\nExponential", "Clutch curve\nOne P. Vertical",
        "Clutch curve\nOne P. Horizontal"};
    // Types outside the table give an empty name instead of an out-of-range read.
    if (type < 0 || type >= kKeyEventTypeCount) {
        return {};
    }
    return names[static_cast<size_t>(type)];
}

bool KeyType::matchesKey(bool altDown, bool ctrlDown, bool shiftDown, uint32_t code) const {
    // Modifiers must match exactly in both directions, so a Ctrl+F1 binding does not fire on
    // Ctrl+Shift+F1, and an empty binding never matches.
    return !controller && alt == altDown && ctrl == ctrlDown && shift == shiftDown && keycode == code &&
           !isEmpty();
}

bool KeyType::matchesButton(uint32_t controllerPvid, uint32_t number) const {
    // Only the pvid and the button number are compared, so any device reporting the same pvid
    // fires the binding.
    return controller && pvid == controllerPvid && keycode == number && !isEmpty();
}

std::string KeyType::keyCodeString() const {
    return keyName(keycode);
}

std::string KeyType::toString() const {
    if (isEmpty()) {
        return {};
    }
    if (controller) {
        char text[48];
        // The pvid shows as its upper and lower 16 bits: 0x12345678 with button 3 gives
        // "[1234:5678] B3".
        std::snprintf(text, sizeof text, "[%04X:%04X] B%u", pvid >> 16, pvid & 0xFFFF, keycode);
        return text;
    }
    std::string text;
    // Modifiers come in the fixed order Ctrl, Alt, Shift, e.g. "CTRL + SHIFT + F5" for keycode
    // 0x74.
    if (ctrl) {
        text += "CTRL + ";
    }
    if (alt) {
        text += "ALT + ";
    }
    if (shift) {
        text += "SHIFT + ";
    }
    return text + keyCodeString();
}
