#include "native_desktop.h"

#include <QGuiApplication>

#include "qt_virtual_keys.h"
#include "x11_key_observer.h"

// Last: Xlib's macros (KeyPress, FocusIn, None) would rename Qt's identifiers.
#include <X11/XKBlib.h>

uint32_t virtualKeyOf(const QKeyEvent* event) {
    const quint32 code = event->nativeScanCode();
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        x11 && code >= 8 && code <= 255) {
        const KeySym sym = XkbKeycodeToKeysym(x11->display(), static_cast<KeyCode>(code), 0, 0);
        if (const uint32_t virtualKey = virtualKeyFromKeysym(sym)) {
            return virtualKey;
        }
    }
    return virtualKeyFromQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
}

bool compositorRunning() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return false;
    }
    Display* display = x11->display();
    // A compositing manager owns this selection for the screen it composites (EWMH).
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.constData(), False);
    return XGetSelectionOwner(display, selection) != 0;
}
