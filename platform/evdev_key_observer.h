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
    using HeldKeys = std::bitset<256>;  // by key code

    // Each keyboard counts its own keys, so that the keys held on one that is pulled out go with it.
    struct Keyboard {
        UniqueFd fd;
        dev_t number;   // the device number of its node
        HeldKeys down;  // what it holds now; read at opening, as a key may be down already
    };
    static Keyboard keyboardOf(UniqueFd fd);
    // Takes what one keyboard sent; false when it is gone.
    bool readKeyboard(Keyboard& keyboard);
    void take(HeldKeys& down, uint16_t code, int32_t value);
    // Down on any keyboard: Ctrl on one and F5 on another make Ctrl+F5, as on one desktop.
    bool held(uint16_t left, uint16_t right) const;

    std::vector<Keyboard> keyboards_;  // read thread only, once it runs
    UdevMonitor udev_{"input"};
};

// The Windows virtual-key code of a Linux input key code; 0 for keys that have none.
uint32_t virtualKeyFromEvdev(uint16_t code);
