#!/usr/bin/env python3
"""Time from asking the main window to close to the end of the program, with two simulated units.

Starts the program in its own Xvfb, waits until both units stream, sends the window the close
request a window manager would (WM_DELETE_WINDOW), and reads the simulated units' trace to check
that every unit got its stop report. Usage: bench/exit_time.py build/src/quorvane-tunewell
"""
import ctypes
import ctypes.util
import os
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else "build/src/quorvane-tunewell"
TITLE = b"Quorvane - Tunewell - v2.0"


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("client", ClientMessage), ("pad", ctypes.c_long * 24)]


def find_window(x11, display, window):
    name = ctypes.c_char_p()
    if x11.XFetchName(display, window, ctypes.byref(name)) and name.value == TITLE:
        return window
    root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                          ctypes.byref(count)):
        return None
    for i in range(count.value):
        found = find_window(x11, display, children[i])
        if found:
            return found
    return None


def main():
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    for name in ("XFetchName", "XQueryTree", "XSendEvent", "XFlush", "XInternAtom", "XDefaultRootWindow"):
        getattr(x11, name).argtypes = None
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]

    display_number = 97
    xvfb = subprocess.Popen(["Xvfb", f":{display_number}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    trace = tempfile.NamedTemporaryFile(suffix=".trace", delete=False).name
    try:
        time.sleep(1)
        env = dict(os.environ, DISPLAY=f":{display_number}", TUNEWELL_SIMULATE="2", TUNEWELL_SIMULATE_TRACE=trace,
                   QT_QPA_PLATFORM="xcb")
        program = subprocess.Popen([PROGRAM], env=env, stderr=subprocess.DEVNULL)
        display = x11.XOpenDisplay(f":{display_number}".encode())
        window = None
        deadline = time.monotonic() + 20
        while window is None and time.monotonic() < deadline:
            time.sleep(0.2)
            window = find_window(x11, display, x11.XDefaultRootWindow(display))
        time.sleep(2)  # both units identified, loaded and streaming
        event = Event()
        event.client.type = 33  # ClientMessage
        event.client.window = window
        event.client.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        start = time.monotonic()
        x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
        program.wait(timeout=10)
        elapsed_ms = (time.monotonic() - start) * 1000
        with open(trace) as lines:
            stops = {line.split()[1] for line in lines if " recv 0f " in line}
        print(f"close to process end: {elapsed_ms:.0f} ms; units with their stop report: {len(stops)} of 2")
    finally:
        xvfb.terminate()
        os.unlink(trace)


if __name__ == "__main__":
    main()
