#pragma once

#include "unique_fd.h"

// An event that stays set until reset, waitable together with device descriptors (see waitForAny).
class ManualResetEvent {
public:
    ManualResetEvent();

    void set();
    void reset();
    bool isSet() const;  // tests without waiting
    int descriptor() const { return fd_.get(); }

private:
    UniqueFd fd_;
};
