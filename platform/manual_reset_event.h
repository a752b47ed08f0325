#pragma once

#include <mutex>

#include "unique_fd.h"

// An event that stays set until reset, waitable together with device descriptors (see waitForAny).
// Setting it again while set, or resetting it while reset, costs no system call: several units'
// threads set the same event on every beat.
class ManualResetEvent {
public:
    ManualResetEvent();

    void set();
    void reset();
    bool isSet() const;  // tests without waiting
    int descriptor() const { return fd_.get(); }

private:
    UniqueFd fd_;
    mutable std::mutex mutex_;
    bool set_ = false;  // whether the descriptor holds a count, under the mutex
};
