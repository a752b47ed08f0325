#pragma once

#include <memory>

#include "hid_device.h"

// Process-wide pedal state, touched by the window thread only.
struct Global {
    static HidDevice::List deviceList;
    static std::shared_ptr<HidDevice> currentDevice;
    static int oldPageIndex;
    static int unitCounter;
    static bool firstSearch;
    static bool announceNextLoad;

    // Back to the state at program start; the caller has stopped the units' threads.
    static void reset();
};

std::shared_ptr<HidDevice> currentUnit();
