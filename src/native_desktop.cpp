#include "native_desktop.h"

#include <QGuiApplication>

#include "qt_virtual_keys.h"
#include "x11_key_observer.h"

// Last: Xlib's macros (KeyPress, FocusIn, None) would rename Qt's identifiers.
#include <X11/XKBlib.h>

namespace {

// The application's own X connection; none off X11 (the offscreen platform answers the X11
// interface without a display).
Display* x11Display() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace

uint32_t virtualKeyOf(const QKeyEvent* event) {
    const quint32 code = event->nativeScanCode();
    if (Display* display = x11Display(); display && code >= 8 && code <= 255) {
        const KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(code), 0, 0);
        if (const uint32_t virtualKey = virtualKeyFromKeysym(sym)) {
            return virtualKey;
        }
    }
    return virtualKeyFromQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
}

bool compositorRunning() {
    Display* display = x11Display();
    if (!display) {
        return false;
    }
    // A compositing manager owns this selection for the screen it composites (EWMH).
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != 0;
}
