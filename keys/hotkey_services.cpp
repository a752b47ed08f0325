#include "hotkey_services.h"

#include "reg_file_store.h"

HotkeyServices HotkeyServices::fromEnvironment() {
    return {createKeyObserver(), std::make_unique<RegFileStore>(RegFileStore::defaultPath()),
            ControllerEnvironment::fromEnvironment()};
}

HotkeyServices HotkeyServices::detached() {
    return {std::make_unique<FakeKeyObserver>(), std::make_unique<MemoryPreferencesStore>(),
            ControllerEnvironment::simulated(0)};
}
