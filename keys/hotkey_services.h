#pragma once

#include <memory>

#include "key_observer.h"
#include "preferences_store.h"

// Where hotkeys come from and where their settings live.
struct HotkeyServices {
    std::unique_ptr<KeyObserver> keys;
    std::unique_ptr<PreferencesStore> store;

    // The session's keyboard and the user's preferences file.
    static HotkeyServices fromEnvironment();
    // No key from the desktop and preferences in memory only: for tests and benchmarks, which
    // must neither react to the desktop nor touch the user's file.
    static HotkeyServices detached();
};
