#pragma once

#include <memory>

#include "hid_device.h"

// Process-wide pedal state, touched by the window thread only.
struct Global {
    static HidDevice::List HidDevList;
    static std::shared_ptr<HidDevice> CurrentDevice;
    static int OldPageIndex;
    static int NumDeviceCounter;
    static bool FirstSearch;
    static bool ShowMessageLoadFromFW;

    // Back to the state at program start; the caller has stopped the units' threads.
    static void Reset();
};

std::shared_ptr<HidDevice> GetCurrentDevice();
