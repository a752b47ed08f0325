#include "controller_event_decoder.h"

#include <utility>

ControllerEventDecoder::ControllerEventDecoder(KeyStateReader readKeys)
    : readKeys_(std::move(readKeys)), keys_(readKeys_()) {}

ButtonMask ControllerEventDecoder::take(const input_event& event) {
    if (event.type == EV_SYN && event.code == SYN_DROPPED) {
        // The events up to the next report are incomplete; the kernel's own state replaces them.
        dropping_ = true;
        return 0;
    }
    if (event.type == EV_SYN && event.code == SYN_REPORT) {
        if (std::exchange(dropping_, false)) {
            keys_ = readKeys_();
        }
        const ButtonMask down = buttonsDown(keys_);
        const ButtonMask pressed = down & ~reported_;
        reported_ = down;
        return pressed;
    }
    if (!dropping_ && event.type == EV_KEY && event.code < KEY_CNT) {
        keys_.set(event.code, event.value != 0);  // 2 is the kernel's repeat: still down
    }
    return 0;
}
