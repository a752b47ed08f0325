/*
 * Holds at most one release in pending_ and settles it when the next event arrives or when flush()
 * is called.
 */
#include "key_release_filter.h"

std::vector<KeyRelease> KeyReleaseFilter::take(const Event& event) {
    std::vector<KeyRelease> settled;
    if (pending_) {
        // A press of the same code with the same time stamp cancels the held release, and that
        // press itself gives nothing.
        const bool repeat = event.press && event.code == pending_->code && event.time == pending_->time;
        if (!repeat) {
            settled.push_back(pending_->release);
        }
        pending_.reset();
        if (repeat) {
            return settled;
        }
    }
    // Releases with virtualKey 0 are never held.
    if (!event.press && event.release.virtualKey != 0) {
        pending_ = event;
    }
    return settled;
}

std::optional<KeyRelease> KeyReleaseFilter::flush() {
    if (!pending_) {
        return std::nullopt;
    }
    const KeyRelease release = pending_->release;
    pending_.reset();
    return release;
}
