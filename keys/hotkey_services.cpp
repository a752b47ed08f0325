#include "hotkey_services.h"

#include <QDBusConnection>

#include "merged_key_observer.h"
#include "portal_key_observer.h"
#include "reg_file_store.h"

namespace {

// Under Wayland, X RECORD sees only what X11 windows are sent; the desktop's shortcut service
// reports the bound keys while a native Wayland window has the focus. Under X11 RECORD sees every
// key and nothing is taken from the game, which registered shortcuts would do.
std::unique_ptr<KeyObserver> sessionKeyObserver() {
    auto keys = createKeyObserver();
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return keys;
    }
    std::vector<std::unique_ptr<KeyObserver>> sources;
    sources.push_back(std::move(keys));
    sources.push_back(std::make_unique<PortalKeyObserver>(QDBusConnection::sessionBus()));
    return std::make_unique<MergedKeyObserver>(std::move(sources));
}

}  // namespace

HotkeyServices HotkeyServices::fromEnvironment() {
    return {sessionKeyObserver(), std::make_unique<RegFileStore>(RegFileStore::defaultPath()),
            ControllerEnvironment::fromEnvironment()};
}

HotkeyServices HotkeyServices::detached() {
    return {std::make_unique<FakeKeyObserver>(), std::make_unique<MemoryPreferencesStore>(),
            ControllerEnvironment::simulated(0)};
}
