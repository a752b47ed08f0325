#!/usr/bin/env python3
"""Time from start to the window mapped: the program with two simulated units against a bare Qt
window of the same size, started in turns on one Xvfb of the script's own (no window manager), so
that both see the same machine. Prints the median and the worst of each and their ratio.
Usage: bench/startup_time.py build/src/quorvane-tunewell build/bench/bare_window [runs]
"""
import ctypes
import ctypes.util
import os
import statistics
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1] if len(sys.argv) > 1 else "build/src/quorvane-tunewell"
BARE = sys.argv[2] if len(sys.argv) > 2 else "build/bench/bare_window"
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 10
IS_VIEWABLE = 2


class WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


def xlib():
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                               ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                               ctypes.POINTER(ctypes.c_uint)]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(WindowAttributes)]
    x11.XFree.argtypes = [ctypes.c_void_p]
    return x11


def mapped_window(x11, display):
    """The size of a viewable top-level window, or None."""
    root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                   ctypes.byref(children), ctypes.byref(count))
    found = None
    for i in range(count.value):
        attributes = WindowAttributes()
        if (x11.XGetWindowAttributes(display, children[i], ctypes.byref(attributes))
                and attributes.map_state == IS_VIEWABLE and attributes.width > 100):
            found = (attributes.width, attributes.height)
    if count.value:
        x11.XFree(children)
    return found


def time_to_map(x11, display, argv, env):
    start = time.monotonic()
    process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    size = None
    while size is None and time.monotonic() - start < 20:
        size = mapped_window(x11, display)
        time.sleep(0.001)
    elapsed = time.monotonic() - start
    process.terminate()
    process.wait(timeout=20)
    return elapsed, size


def main():
    x11 = xlib()
    display_number = 96
    xvfb = subprocess.Popen(["Xvfb", f":{display_number}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                            stderr=subprocess.DEVNULL)
    runtime = tempfile.mkdtemp()
    os.chmod(runtime, 0o700)
    try:
        time.sleep(1)
        display = x11.XOpenDisplay(f":{display_number}".encode())
        env = dict(os.environ, DISPLAY=f":{display_number}", QT_QPA_PLATFORM="xcb", TUNEWELL_SIMULATE="2",
                   XDG_RUNTIME_DIR=runtime)
        _, size = time_to_map(x11, display, [PROGRAM], env)  # warms the file cache for both
        width, height = size
        program, bare = [], []
        for _ in range(RUNS):
            program.append(time_to_map(x11, display, [PROGRAM], env)[0])
            bare.append(time_to_map(x11, display, [BARE, str(width), str(height)], env)[0])
        for name, times in (("program, 2 units", program), (f"bare Qt window {width}x{height}", bare)):
            print(f"{name}: median {statistics.median(times) * 1000:.0f} ms, worst {max(times) * 1000:.0f} ms")
        print(f"ratio of the medians: {statistics.median(program) / statistics.median(bare):.2f} (goal at most 1.5)")
    finally:
        xvfb.terminate()


if __name__ == "__main__":
    main()
