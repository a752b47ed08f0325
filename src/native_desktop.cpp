#include "native_desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "qt_virtual_keys.h"
#include "x11_key_observer.h"

// Last: Xlib's macros (KeyPress, FocusIn, None) would rename Qt's identifiers.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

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
        // Asked of the server: Xlib's own copy of the map never sees the toolkit's events, so it
        // would keep the layout the program started with.
        int perCode = 0;
        KeySym* syms = XGetKeyboardMapping(display, static_cast<KeyCode>(code), 1, &perCode);
        const KeySym sym = syms && perCode > 0 ? syms[0] : NoSymbol;
        XFree(syms);
        if (const uint32_t virtualKey = virtualKeyFromKeysym(sym)) {
            return virtualKey;
        }
    }
    return virtualKeyFromQtKey(event->key(), event->modifiers() & Qt::KeypadModifier);
}

// A compositing manager owns this selection for the screen it composites (EWMH).
Atom compositorSelection(Display* display) {
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XInternAtom(display, name.constData(), False);
}

bool compositorRunning() {
    Display* display = x11Display();
    return display && XGetSelectionOwner(display, compositorSelection(display)) != 0;
}

CompositorWatch::CompositorWatch(QObject* parent) : QObject(parent), running_(compositorRunning()) {
    Display* display = x11Display();
    int eventBase = 0, errorBase = 0;
    if (!display || !XFixesQueryExtension(display, &eventBase, &errorBase)) {
        return;
    }
    selectionNotify_ = eventBase + XFixesSelectionNotify;
    selection_ = compositorSelection(display);
    // A manager that stops may just close its connection, taking its window with it.
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(display);
    QCoreApplication::instance()->installNativeEventFilter(this);
    // One that started or stopped before the selection counts too.
    running_ = compositorRunning();
}

CompositorWatch::~CompositorWatch() {
    if (selectionNotify_ >= 0) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    // The event as XFixes puts it on the wire: the kind, then after the window and the new
    // owner, the selection.
    struct OwnerChange {
        uint8_t type, subtype;
        uint16_t sequence;
        uint32_t window, owner, selection;
    };
    const auto* event = static_cast<const OwnerChange*>(message);
    if ((event->type & 0x7F) != selectionNotify_ || event->selection != selection_) {
        return false;
    }
    if (const bool running = event->owner != 0; running != running_) {
        running_ = running;
        emit runningChanged(running);
    }
    return false;  // the platform follows the compositor too
}
