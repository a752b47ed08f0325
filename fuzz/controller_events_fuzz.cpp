// A game controller's event stream as the kernel delivers it, whatever the device sends: input
// is 16 bytes of key state read at opening and after an overflow, then 8-byte events (type,
// code, value), each turned into the buttons newly pressed.
#include "controller_event_decoder.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader input(data, size);
    KeyBits held;
    for (int i = 0; i < 16; ++i) {
        const uint8_t bits = input.byte();
        for (int b = 0; b < 8; ++b) {
            // Spread over the button blocks, where controllers have their keys.
            held.set((BTN_MISC + i * 8 + b) % KEY_CNT, (bits >> b) & 1);
        }
    }
    ControllerEventDecoder decoder([&] { return held; });
    ButtonMask everPressed = 0;
    while (input.restSize() > 0) {
        const auto type = static_cast<uint16_t>(input.byte() | input.byte() << 8);
        const auto code = static_cast<uint16_t>(input.byte() | input.byte() << 8);
        const auto value = static_cast<int32_t>(input.u32());
        everPressed |= decoder.take(inputEvent(type, code, value));
    }
    forEachButton(everPressed, [](uint32_t button) {
        if (button > kMaxControllerButton) {
            __builtin_trap();  // a button number no binding can hold
        }
    });
    return 0;
}
