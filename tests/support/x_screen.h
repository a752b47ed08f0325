#pragma once

// What a user sees and does on an X screen, through a connection of the test's own: a part of the
// screen as composited, the window that has the focus, clicks with XTest. Include it last: Xlib's
// macros would rename Qt's identifiers.

#include <QApplication>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <chrono>
#include <functional>

#include "wait_until.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// Events for the window thread until the condition holds. The bounds are wide: a loaded machine
// can take seconds to map a window.
inline bool settleUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    return waitUntil(
        [&] {
            QApplication::processEvents();
            return condition();
        },
        bound);
}

// Where a point of a widget lies on the screen, as the X server has it.
inline QPoint onScreen(Display* x, const QWidget* widget, QPoint inside = {}) {
    const QPoint inWindow = widget->mapTo(widget->window(), inside);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(x, static_cast<Window>(widget->window()->winId()), DefaultRootWindow(x),
                          inWindow.x(), inWindow.y(), &rootX, &rootY, &child);
    return {rootX, rootY};
}

inline QImage screenArea(Display* x, QRect area) {
    XImage* image =
        XGetImage(x, DefaultRootWindow(x), area.x(), area.y(), static_cast<unsigned>(area.width()),
                  static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
    QImage copy(area.size(), QImage::Format_RGB32);
    for (int py = 0; py < area.height(); ++py) {
        for (int px = 0; px < area.width(); ++px) {
            copy.setPixel(px, py, static_cast<QRgb>(XGetPixel(image, px, py)) | 0xFF000000u);
        }
    }
    XDestroyImage(image);
    return copy;
}

// The window the window manager says is active (_NET_ACTIVE_WINDOW), 0 for none.
inline Window activeWindow(Display* x) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                       XA_WINDOW, &type, &format, &count, &after, &data);
    const Window active = count == 1 ? *reinterpret_cast<Window*>(data) : 0;
    XFree(data);
    return active;
}

// A click of the first button at a place on the screen, as a hand makes it.
inline void clickAt(Display* x, QPoint at) {
    XTestFakeMotionEvent(x, -1, at.x(), at.y(), CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XFlush(x);
}

// A key going down or up, as a hand types it.
inline void typeKey(Display* x, KeySym sym, bool down) {
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down, CurrentTime);
    XFlush(x);
}

// Whether a window manager has announced itself on the screen.
inline bool windowManagerRunning(Display* x) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, DefaultRootWindow(x), XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False), 0, 1,
                       False, AnyPropertyType, &type, &format, &count, &after, &data);
    XFree(data);
    return count > 0;
}

// A window manager announces itself before it has taken over the screen, and a window mapped
// in between stays unmapped. A probe window asked again until it shows tells the takeover done.
inline bool waitForWindowManagerTakeover(Display* x) {
    using namespace std::chrono_literals;
    if (!waitUntil([x] { return windowManagerRunning(x); }, 20s)) {
        return false;
    }
    const Window probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 10, 10, 0, 0, 0);
    const auto viewable = [x, probe] {
        XWindowAttributes a;
        XGetWindowAttributes(x, probe, &a);
        return a.map_state == IsViewable;
    };
    for (int attempt = 0; attempt < 100 && !viewable(); ++attempt) {
        XMapWindow(x, probe);
        XSync(x, False);
        waitUntil(viewable, 200ms);
    }
    const bool shown = viewable();
    XDestroyWindow(x, probe);
    XSync(x, False);
    return shown;
}
