#pragma once

#include <string>
#include <vector>

#include "key_observer.h"

// A shortcut the desktop itself keeps: the key, and the command it runs.
struct DesktopShortcut {
    std::string name;  // as the desktop's keyboard settings list it
    std::string command;
    KeyRelease key;
};

// GNOME's custom keyboard shortcuts (org.gnome.settings-daemon.plugins.media-keys
// custom-keybindings), written with gsettings into the user's settings, where GNOME's keyboard
// settings show them and the desktop runs them whatever window has the focus. GNOME before 48
// has no GlobalShortcuts portal; this is how its keys reach the program there.
namespace GnomeCustomShortcuts {

// Whether the session is GNOME's and its settings know custom shortcuts.
bool available();

// Replaces the shortcuts this program registered before with `shortcuts`; the user's own stay.
// False, with the reason, when gsettings refused.
bool replace(const std::vector<DesktopShortcut>& shortcuts, std::string& problem);

// GNOME's name of the key with its modifiers ("<Control><Alt>F7"); empty for a key without one.
std::string acceleratorOf(const KeyRelease& key);

}  // namespace GnomeCustomShortcuts
