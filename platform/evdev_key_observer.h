#pragma once

#include <sys/types.h>

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "key_observer.h"
#include "udev_monitor.h"

// Reads the keyboards under /dev/input, for sessions without an X display, and those plugged in
// later as udev announces them. Reading does not grab, so every key still reaches the focused
// application; it needs read access to the devices.
class EvdevKeyObserver : public KeyObserver {
public:
    // Nothing, with `problem` saying why, when no keyboard can be read.
    static std::unique_ptr<EvdevKeyObserver> openKeyboards(std::string& problem);
    // Reads input events from these descriptors; tests give it pipes.
    explicit EvdevKeyObserver(std::vector<UniqueFd> keyboards);
    ~EvdevKeyObserver() override;

private:
    void run();
    // Opens the keyboards that udev announced since the last call.
    void takeArrivals();
    // Takes what one keyboard sent; false when it is gone.
    bool readKeyboard(int fd);
    void take(uint16_t code, int32_t value);
    bool held(uint16_t left, uint16_t right) const { return down_[left] || down_[right]; }

    struct Keyboard {
        UniqueFd fd;
        dev_t number;  // the device number of its node
    };
    std::vector<Keyboard> keyboards_;  // read thread only, once it runs
    UdevMonitor udev_{"input"};
    std::bitset<256> down_;  // by key code, read thread only
};

// The Windows virtual-key code of a Linux input key code; 0 for keys that have none.
uint32_t virtualKeyFromEvdev(uint16_t code);
