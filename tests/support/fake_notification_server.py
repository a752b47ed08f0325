#!/usr/bin/env python3
"""A desktop's notification server as far as the programs use it, on the session bus.

Tests read what it was asked to show through the test.FakeNotifications interface, and Quit it.
"""
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/Notifications"
NOTIFICATIONS = "org.freedesktop.Notifications"
CONTROL = "test.FakeNotifications"


class Server(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.shown = []

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.shown.append("%s|%s|%s" % (app, summary, body))
        return len(self.shown)

    @dbus.service.method(CONTROL, out_signature="as")
    def Shown(self):
        """Every notification so far, as "application|summary|body"."""
        return self.shown

    @dbus.service.method(CONTROL)
    def Quit(self):
        GLib.idle_add(loop.quit)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
server = Server(bus)
name = dbus.service.BusName(NOTIFICATIONS, bus)
loop = GLib.MainLoop()
loop.run()
