/*
 * Checks virtualKeyFromQtKey on a table of Qt keys: letters and digits map to their own
 * characters, shifted symbols to the digit key that types them, and keys such as Minus to
 * different codes by the keypad flag; Shift and unknown keys map to 0.
 */
#include "qt_virtual_keys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace {

struct KeyCase {
    int qtKey;
    bool keypad;
    uint32_t virtualKey;
};

TEST(QtVirtualKeys, NamesQtKeysByTheirVirtualKeyCodes) {
    const KeyCase cases[] = {
        {Qt::Key_A, false, 'A'},        {Qt::Key_Z, false, 'Z'},       {Qt::Key_0, false, '0'},
        {Qt::Key_5, true, 0x65},        {Qt::Key_F1, false, 0x70},     {Qt::Key_F24, false, 0x87},
        {Qt::Key_Escape, false, 0x1B},  {Qt::Key_Delete, false, 0x2E}, {Qt::Key_Tab, false, 0x09},
        {Qt::Key_Up, false, 0x26},      {Qt::Key_Exclam, false, '1'},  {Qt::Key_ParenRight, false, '0'},
        {Qt::Key_Minus, false, 0xBD},   {Qt::Key_Minus, true, 0x6D},   {Qt::Key_Asterisk, true, 0x6A},
        {Qt::Key_Asterisk, false, '8'}, {Qt::Key_Shift, false, 0},     {Qt::Key_unknown, false, 0},
    };
    for (const auto& c : cases) {
        // Keys are traced in hex, because Qt key values are large.
        SCOPED_TRACE(::testing::Message() << std::hex << c.qtKey << (c.keypad ? " on the keypad" : ""));
        EXPECT_EQ(virtualKeyFromQtKey(c.qtKey, c.keypad), c.virtualKey);
    }
}

}  // namespace
