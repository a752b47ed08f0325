/*
 * Keeps the eventfd's readability in step with set_ under one mutex. Only a set that changes the
 * state writes 1, and only a reset that changes it reads the count back to zero.
 */
#include "manual_reset_event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

// Throws std::system_error when eventfd fails, so every constructed event has a descriptor.
ManualResetEvent::ManualResetEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_.valid()) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

void ManualResetEvent::set() {
    const std::lock_guard lock(mutex_);
    if (set_) {
        return;
    }
    const uint64_t one = 1;
    // A full counter already reads as set, so a failed write changes nothing observable.
    [[maybe_unused]] auto written = ::write(fd_.get(), &one, sizeof one);
    set_ = true;
}

void ManualResetEvent::reset() {
    const std::lock_guard lock(mutex_);
    if (!set_) {
        return;
    }
    uint64_t value = 0;
    [[maybe_unused]] auto got = ::read(fd_.get(), &value, sizeof value);
    set_ = false;
}

bool ManualResetEvent::isSet() const {
    const std::lock_guard lock(mutex_);
    return set_;
}
