#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "key_observer.h"

// Turns a keyboard's raw presses and releases into the releases a user made. A key held down
// repeats; depending on the server, the repeats arrive as further presses or as a release and a
// press stamped with the same time. Neither is a release: a held key counts once, when it is
// really let go. So a release waits until the next event shows whether a repeat press follows.
class KeyReleaseFilter {
public:
    struct Event {
        bool press = false;
        uint32_t code = 0;   // the platform's key code
        uint64_t time = 0;   // the server's time stamp
        KeyRelease release;  // the key and modifiers this event would give as a release
    };

    // The releases the event settles; a release itself is held back until the next event or flush.
    std::vector<KeyRelease> take(const Event& event);
    // The held release, when no repeat press came soon enough to undo it.
    std::optional<KeyRelease> flush();
    bool waiting() const { return pending_.has_value(); }

private:
    std::optional<Event> pending_;
};
