#pragma once

#include <future>
#include <memory>
#include <string>

#include "key_observer.h"
#include "key_release_filter.h"

// Sees every key released on an X display through the RECORD extension, on a connection and a
// thread of its own. Nothing is grabbed, so the focused window still gets every key. Under
// Wayland this is XWayland's display: the keys of X11 applications, Wine and Proton games among
// them.
class X11KeyObserver : public KeyObserver {
public:
    // Nothing, with `problem` saying why, when the display cannot be opened or lacks RECORD.
    static std::unique_ptr<X11KeyObserver> open(const std::string& displayName, std::string& problem);
    ~X11KeyObserver() override;

private:
    struct Connection;
    explicit X11KeyObserver(std::unique_ptr<Connection> x);
    void run();
    void take(const KeyReleaseFilter::Event& event);

    std::unique_ptr<Connection> x_;
    KeyReleaseFilter filter_;       // record thread only
    std::promise<bool> recording_;  // set once the server records, or cannot
};

// The Windows virtual-key code of an X keysym; 0 for keys that have none.
uint32_t virtualKeyFromKeysym(unsigned long keysym);
// The X keysym name of a virtual-key code ("a", "F7", "Prior"), as desktops name keys in their
// shortcuts; empty for codes without one.
std::string keysymName(uint32_t virtualKey);
