// A game controller's event stream as the kernel delivers it, whatever the device sends: input
// is 16 bytes of key state read at opening and after an overflow, then 8-byte events (type,
// code, value), each turned into the buttons newly pressed. Checked against a small model of
// the kernel's button blocks and of report-by-report presses.
#include <set>

#include "controller_event_decoder.h"
#include "fuzz_input.h"

namespace {

// The button a key code stands for, from the kernel's blocks: three blocks of sixteen for
// buttons 1 to 16, and buttons 17 to 56 from BTN_TRIGGER_HAPPY on. 0 for any other code.
uint32_t modelButton(unsigned code) {
    for (const unsigned first : {BTN_MISC, BTN_JOYSTICK, BTN_GAMEPAD}) {
        if (code >= first && code < first + 16) {
            return code - first + 1;
        }
    }
    if (code >= BTN_TRIGGER_HAPPY && code < BTN_TRIGGER_HAPPY + 40) {
        return code - BTN_TRIGGER_HAPPY + 17;
    }
    return 0;
}

// What a user expects: a button that is down at the end of a report and was not at the end of
// the one before is pressed once. After an overflow, the device's own key state counts.
class PressModel {
public:
    explicit PressModel(std::set<unsigned> held) : held_(held), down_(std::move(held)) {}

    ButtonMask take(const input_event& event) {
        if (event.type == EV_SYN && event.code == SYN_DROPPED) {
            dropping_ = true;
            return 0;
        }
        if (event.type == EV_SYN && event.code == SYN_REPORT) {
            if (dropping_) {
                down_ = held_;
                dropping_ = false;
            }
            ButtonMask now = 0;
            for (const unsigned code : down_) {
                if (const uint32_t button = modelButton(code)) {
                    now |= ButtonMask{1} << button;
                }
            }
            const ButtonMask pressed = now & ~last_;
            last_ = now;
            return pressed;
        }
        if (!dropping_ && event.type == EV_KEY && event.code < KEY_CNT) {
            if (event.value != 0) {
                down_.insert(event.code);
            } else {
                down_.erase(event.code);
            }
        }
        return 0;
    }

private:
    const std::set<unsigned> held_;
    std::set<unsigned> down_;
    ButtonMask last_ = 0;
    bool dropping_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader input(data, size);
    KeyBits held;
    std::set<unsigned> heldCodes;
    for (int i = 0; i < 16; ++i) {
        const uint8_t bits = input.byte();
        for (int b = 0; b < 8; ++b) {
            // Spread over the button blocks, where controllers have their keys.
            const unsigned code = (BTN_MISC + i * 8 + b) % KEY_CNT;
            held.set(code, (bits >> b) & 1);
            if ((bits >> b) & 1) {
                heldCodes.insert(code);
            }
        }
    }
    ControllerEventDecoder decoder([&] { return held; });
    PressModel model(heldCodes);
    while (input.restSize() > 0) {
        const auto type = static_cast<uint16_t>(input.byte() | input.byte() << 8);
        const auto code = static_cast<uint16_t>(input.byte() | input.byte() << 8);
        const auto value = static_cast<int32_t>(input.u32());
        const input_event event = inputEvent(type, code, value);
        const ButtonMask pressed = decoder.take(event);
        expect(pressed == model.take(event), "the buttons pressed are the model's");
        expect(pressed >> (kMaxControllerButton + 1) == 0 && (pressed & 1) == 0,
               "a button number a binding can hold");
    }
    return 0;
}
