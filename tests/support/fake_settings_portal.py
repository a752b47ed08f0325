#!/usr/bin/env python3
"""A desktop portal's Settings interface as far as the program uses it, on the session bus.

The first argument is the color-scheme the portal reports at start: a number (0 no preference,
1 prefer dark, 2 prefer light), "text" for a value of the wrong type, or "absent" for a portal
that knows no such setting. Tests drive it through the test.FakeSettings interface: SetScheme
changes the setting and announces it with SettingChanged, and Quit ends the portal.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
CONTROL = "test.FakeSettings"
GROUP = "org.freedesktop.appearance"
KEY = "color-scheme"


def value_of(text):
    return dbus.String(text) if text == "text" else dbus.UInt32(int(text))


class Portal(dbus.service.Object):
    def __init__(self, bus, start):
        super().__init__(bus, PATH)
        self.scheme = None if start == "absent" else value_of(start)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, group, key):
        if (group, key) != (GROUP, KEY) or self.scheme is None:
            raise dbus.exceptions.DBusException("Requested setting not found",
                                                name="org.freedesktop.portal.Error.NotFound")
        # Read answers with the value wrapped in one more variant than SettingChanged.
        return type(self.scheme)(self.scheme, variant_level=2)

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, group, key, value):
        pass

    @dbus.service.method(CONTROL, in_signature="s")
    def SetScheme(self, text):
        self.scheme = value_of(text)
        self.SettingChanged(GROUP, KEY, self.scheme)

    @dbus.service.method(CONTROL)
    def Quit(self):
        GLib.idle_add(loop.quit)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = Portal(bus, sys.argv[1] if len(sys.argv) > 1 else "0")
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
loop = GLib.MainLoop()
loop.run()
