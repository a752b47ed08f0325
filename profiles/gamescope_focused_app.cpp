#include "gamescope_focused_app.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <utility>

GamescopeFocusedApp::GamescopeFocusedApp(std::string display) : displayName_(std::move(display)) {}

GamescopeFocusedApp::~GamescopeFocusedApp() {
    if (display_) {
        XCloseDisplay(display_);
    }
}

std::optional<uint32_t> GamescopeFocusedApp::focusedApp() {
    // Once: a display that is not there now is not looked for again every scan. Without a
    // display to name, Xlib would not find one either.
    if (!std::exchange(opened_, true) && (!displayName_.empty() || std::getenv("DISPLAY"))) {
        display_ = XOpenDisplay(displayName_.empty() ? nullptr : displayName_.c_str());
    }
    if (!display_) {
        return std::nullopt;
    }
    // Only interned: an X server that never knew the name has no gamescope on it.
    const Atom property = XInternAtom(display_, "GAMESCOPE_FOCUSED_APP", True);
    if (property == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), property, 0, 1, False,
                                          XA_CARDINAL, &type, &format, &count, &after, &data);
    std::optional<uint32_t> app;
    if (status == Success && type == XA_CARDINAL && format == 32 && count == 1) {
        // Format 32 comes as longs, whatever their size.
        app = static_cast<uint32_t>(*reinterpret_cast<const unsigned long*>(data));
    }
    if (data) {
        XFree(data);
    }
    return app;
}
