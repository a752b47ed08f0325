#!/usr/bin/env python3
"""A desktop's GlobalShortcuts portal as far as the program uses it, on the session bus.

How it answers is chosen on the command line:
  accept      every shortcut gets its preferred trigger
  other       every shortcut gets Ctrl+Alt+F9 instead
  refuse      BindShortcuts is answered with response 2 (failed)
  unassigned  BindShortcuts succeeds but no shortcut gets a trigger
  absent      the portal runs without the GlobalShortcuts interface
Tests drive it through the test.FakePortal interface: Press and Release a shortcut, read what
the client registered, and Quit.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL = "test.FakePortal"


def human(trigger):
    """The portal's "CTRL+SHIFT+F7" as a desktop shows it: "Ctrl+Shift+F7"."""
    return "+".join(p.capitalize() if p.isupper() and len(p) > 1 and not p[1:].isdigit() else p
                    for p in trigger.split("+"))


class Request(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, response, results):
        pass

    def answer(self, response, results):
        """Answers once, and is gone then, as a portal's requests are."""
        self.Response(response, results)
        self.remove_from_connection()
        return False


class Session(dbus.service.Object):
    def __init__(self, bus, path, portal):
        super().__init__(bus, path)
        self.portal = portal

    @dbus.service.method("org.freedesktop.portal.Session")
    def Close(self):
        self.portal.closed.append(self._object_path)
        self.remove_from_connection()


class Portal(dbus.service.Object):
    def __init__(self, bus, mode):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.session = ""
        self.created = []  # the shortcuts given to CreateSession, per session
        self.bound = []    # and to BindShortcuts
        self.closed = []

    def request(self, sender, token):
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        return Request(self.bus, path), path

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface != SHORTCUTS or self.mode == "absent":
            raise dbus.exceptions.DBusException("no such interface",
                                                name="org.freedesktop.DBus.Error.UnknownInterface")
        return dbus.UInt32(1, variant_level=1)

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o", sender_keyword="sender")
    def CreateSession(self, options, sender):
        if self.mode == "absent":
            raise dbus.exceptions.DBusException("no such interface",
                                                name="org.freedesktop.DBus.Error.UnknownMethod")
        request, path = self.request(sender, options["handle_token"])
        self.session = "%s/session/%s/%s" % (PATH, sender[1:].replace(".", "_"),
                                             options["session_handle_token"])
        Session(self.bus, self.session, self)
        self.created.append([(str(i), str(p.get("preferred_trigger", "")))
                             for i, p in options.get("shortcuts", [])])
        GLib.idle_add(request.answer, 0, {"session_handle": self.session})
        return path

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender")
    def BindShortcuts(self, session, shortcuts, parent, options, sender):
        request, path = self.request(sender, options["handle_token"])
        self.bound.append([(str(i), str(p.get("preferred_trigger", ""))) for i, p in shortcuts])
        if self.mode == "refuse":
            answer = (2, {})
        else:
            given = {"accept": lambda p: human(p), "other": lambda p: "Ctrl+Alt+F9",
                     "unassigned": lambda p: ""}[self.mode]
            answer = (0, {"shortcuts": dbus.Array(
                [(i, {"description": p["description"],
                      "trigger_description": given(str(p.get("preferred_trigger", "")))})
                 for i, p in shortcuts], signature="(sa{sv})")})
        GLib.idle_add(request.answer, *answer)
        return path

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Deactivated(self, session, shortcut, timestamp, options):
        pass

    @dbus.service.method(CONTROL, in_signature="s")
    def Press(self, shortcut):
        self.Activated(dbus.ObjectPath(self.session), shortcut, 0, {})

    @dbus.service.method(CONTROL, in_signature="s")
    def Release(self, shortcut):
        self.Deactivated(dbus.ObjectPath(self.session), shortcut, 0, {})

    @dbus.service.method(CONTROL, out_signature="s")
    def Registered(self):
        """What the last session got, as "id=trigger" lines, CreateSession's then BindShortcuts'."""
        lines = lambda shortcuts: ",".join("%s=%s" % s for s in shortcuts)
        return "created:%s|bound:%s|closed:%d" % (lines(self.created[-1]) if self.created else "",
                                                  lines(self.bound[-1]) if self.bound else "",
                                                  len(self.closed))

    @dbus.service.method(CONTROL)
    def Quit(self):
        GLib.idle_add(loop.quit)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = Portal(bus, sys.argv[1] if len(sys.argv) > 1 else "accept")
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
loop = GLib.MainLoop()
loop.run()
