#pragma once

#include <cstdint>

// The Windows virtual-key code of a Qt key, for key events that carry no native key code (the
// offscreen platform, tests). Shifted symbols of the US layout name their unshifted key, as a
// virtual-key code always does. 0 for keys without one.
uint32_t virtualKeyFromQtKey(int qtKey, bool keypad);
