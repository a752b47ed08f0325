#pragma once

#include <memory>

#include "controller_environment.h"
#include "key_observer.h"
#include "preferences_store.h"

// Where hotkeys come from and where their settings live.
struct HotkeyServices {
    std::unique_ptr<KeyObserver> keys;
    std::unique_ptr<PreferencesStore> store;
    ControllerEnvironment controllers = ControllerEnvironment::simulated(0);

    // The session's keyboard, the machine's game controllers (or simulated pads, see
    // ControllerEnvironment) and the user's preferences file.
    static HotkeyServices fromEnvironment();
    // No key from the desktop, no controller and preferences in memory only: for tests and
    // benchmarks, which must neither react to the desktop nor touch the user's file.
    static HotkeyServices detached();
};
