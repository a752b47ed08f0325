#include "global.h"

HidDevice::List Global::HidDevList;
std::shared_ptr<HidDevice> Global::CurrentDevice;
int Global::OldPageIndex = 0;
int Global::NumDeviceCounter = 0;
bool Global::FirstSearch = false;
bool Global::ShowMessageLoadFromFW = false;

void Global::Reset() {
    CurrentDevice.reset();
    HidDevList.clear();
    OldPageIndex = 0;
    NumDeviceCounter = 0;
    FirstSearch = false;
    ShowMessageLoadFromFW = false;
}

std::shared_ptr<HidDevice> GetCurrentDevice() {
    return Global::CurrentDevice;
}
