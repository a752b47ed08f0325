/*
 * Translates a Qt key code to a Windows virtual-key code. Digits, letters and F1 to F24 are
 * computed from contiguous Qt ranges; for keypad events the keypad operators come from their own
 * table first, and every other key is found by linear search of a fixed table in which shifted US
 * symbols share their base key's code.
 */
#include "qt_virtual_keys.h"

#include <Qt>
#include <utility>

namespace {

// Several Qt keys share one code, e.g. Key_Plus and Key_Equal both give 0xBB and Key_Exclam gives
// '1', because the code names the physical key whatever the shift state.
constexpr std::pair<int, uint32_t> kKeys[] = {
    {Qt::Key_Backspace, 0x08},    {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},      {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D},       {Qt::Key_Enter, 0x0D},
    {Qt::Key_Pause, 0x13},        {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},       {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},       {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},          {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},         {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},        {Qt::Key_Down, 0x28},
    {Qt::Key_Select, 0x29},       {Qt::Key_Print, 0x2C},
    {Qt::Key_Execute, 0x2B},      {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},       {Qt::Key_Help, 0x2F},
    {Qt::Key_Super_L, 0x5B},      {Qt::Key_Super_R, 0x5C},
    {Qt::Key_Menu, 0x5D},         {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},   {Qt::Key_VolumeMute, 0xAD},
    {Qt::Key_VolumeDown, 0xAE},   {Qt::Key_VolumeUp, 0xAF},
    {Qt::Key_MediaNext, 0xB0},    {Qt::Key_MediaPrevious, 0xB1},
    {Qt::Key_MediaStop, 0xB2},    {Qt::Key_MediaPlay, 0xB3},
    {Qt::Key_Semicolon, 0xBA},    {Qt::Key_Colon, 0xBA},
    {Qt::Key_Equal, 0xBB},        {Qt::Key_Plus, 0xBB},
    {Qt::Key_Comma, 0xBC},        {Qt::Key_Less, 0xBC},
    {Qt::Key_Minus, 0xBD},        {Qt::Key_Underscore, 0xBD},
    {Qt::Key_Period, 0xBE},       {Qt::Key_Greater, 0xBE},
    {Qt::Key_Slash, 0xBF},        {Qt::Key_Question, 0xBF},
    {Qt::Key_QuoteLeft, 0xC0},    {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BracketLeft, 0xDB},  {Qt::Key_BraceLeft, 0xDB},
    {Qt::Key_Backslash, 0xDC},    {Qt::Key_Bar, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_Apostrophe, 0xDE},   {Qt::Key_QuoteDbl, 0xDE},
    {Qt::Key_Exclam, '1'},        {Qt::Key_At, '2'},
    {Qt::Key_NumberSign, '3'},    {Qt::Key_Dollar, '4'},
    {Qt::Key_Percent, '5'},       {Qt::Key_AsciiCircum, '6'},
    {Qt::Key_Ampersand, '7'},     {Qt::Key_Asterisk, '8'},
    {Qt::Key_ParenLeft, '9'},     {Qt::Key_ParenRight, '0'},
};

// Searched before kKeys only for keypad events, so these Qt keys get their own codes there and the
// main-row codes elsewhere; keypad Period and Comma share one code.
constexpr std::pair<int, uint32_t> kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B},  {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Comma, 0x6E}, {Qt::Key_Slash, 0x6F},
};

// Returns the first match, or 0 when the key is absent; no entry maps to 0, so 0 always means no
// code.
uint32_t lookUp(const auto& table, int qtKey) {
    for (const auto& [key, virtualKey] : table) {
        if (key == qtKey) {
            return virtualKey;
        }
    }
    return 0;
}

}  // namespace

uint32_t virtualKeyFromQtKey(int qtKey, bool keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) {
        // Keypad digits start at 0x60 instead of '0': keypad Key_7 gives 0x67, the main-row Key_7
        // gives '7'.
        return static_cast<uint32_t>(qtKey - Qt::Key_0) + (keypad ? 0x60 : '0');
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
        // Qt reports letters by their upper-case code whatever the shift state, so they map
        // straight onto 'A' to 'Z'.
        return static_cast<uint32_t>(qtKey - Qt::Key_A) + 'A';
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // E.g. Key_F5 gives 0x70 + 4 = 0x74.
        return static_cast<uint32_t>(qtKey - Qt::Key_F1) + 0x70;
    }
    // A keypad key without its own entry, such as Key_Enter, falls through to kKeys and gets the
    // main-row code.
    if (keypad) {
        if (const uint32_t virtualKey = lookUp(kKeypadKeys, qtKey)) {
            return virtualKey;
        }
    }
    return lookUp(kKeys, qtKey);
}
