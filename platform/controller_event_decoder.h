#pragma once

#include <linux/input.h>

#include <functional>

#include "controller_buttons.h"

// One event record as a device delivers it; the time is not used.
inline input_event inputEvent(uint16_t type, uint16_t code, int32_t value) {
    input_event event{};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

// Turns one controller's event stream into button presses, report by report. A press is a
// button down at the end of a report that was up at the end of the report before; holding and
// releasing fire nothing.
class ControllerEventDecoder {
public:
    // The device's key state now: read once at opening, and again after its queue overflowed.
    using KeyStateReader = std::function<KeyBits()>;

    explicit ControllerEventDecoder(KeyStateReader readKeys);

    // Takes one event; returns the buttons newly pressed when the event ends a report.
    ButtonMask take(const input_event& event);

private:
    KeyStateReader readKeys_;
    KeyBits keys_;
    // None at opening, so buttons already held then fire once at the first report.
    ButtonMask reported_ = 0;
    bool dropping_ = false;
};
