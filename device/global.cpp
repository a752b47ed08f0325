/*
 * Defines the process-wide pedal state and reset(), which restores the start values; currentUnit()
 * returns the selected unit, which is null until one is set.
 */
#include "global.h"

HidDevice::List Global::deviceList;
std::shared_ptr<HidDevice> Global::currentDevice;
int Global::oldPageIndex = 0;
int Global::unitCounter = 0;
bool Global::firstSearch = false;
bool Global::announceNextLoad = false;

void Global::reset() {
    currentDevice.reset();
    deviceList.clear();
    oldPageIndex = 0;
    unitCounter = 0;
    firstSearch = false;
    announceNextLoad = false;
}

std::shared_ptr<HidDevice> currentUnit() {
    return Global::currentDevice;
}
