#include "native_desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

#include "qt_virtual_keys.h"
#include "x11_key_observer.h"

// Last: Xlib's macros (KeyPress, FocusIn, None) would rename Qt's identifiers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

// The offscreen platform answers the X11 interface without a display.
Display* applicationDisplay() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

uint32_t virtualKeyOf(const QKeyEvent* event) {
    const quint32 code = event->nativeScanCode();
    if (Display* display = applicationDisplay(); display && code >= 8 && code <= 255) {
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

namespace {

// A startup notification message to every listener (the launcher, the window manager): the
// message and its closing zero byte in pieces of 20 bytes, the first of the "begin" type.
void sendStartupMessage(Display* display, Window from, const QByteArray& message) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = from;
    event.xclient.format = 8;
    event.xclient.message_type = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom continued = XInternAtom(display, "_NET_STARTUP_INFO", False);
    const QByteArray bytes = message + '\0';
    constexpr qsizetype kPiece = sizeof(event.xclient.data.b);
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        std::fill(std::begin(event.xclient.data.b), std::end(event.xclient.data.b), 0);
        std::copy_n(bytes.constData() + at, std::min(kPiece, bytes.size() - at), event.xclient.data.b);
        XSendEvent(display, DefaultRootWindow(display), False, PropertyChangeMask, &event);
        event.xclient.message_type = continued;
    }
}

// The X server time of the user's launch, which launchers put at the end of the id
// ("…_TIME12345"); 0 when the id has none.
unsigned long launchTime(const QString& startupId) {
    const qsizetype at = startupId.lastIndexOf(QStringLiteral("_TIME"));
    bool valid = false;
    const unsigned long time = at < 0 ? 0 : startupId.mid(at + 5).toULong(&valid);
    return valid ? time : 0;
}

// Asks the window manager to activate the window as of the user's launch (EWMH: from an
// application, with that time), not as of the window's own last input.
void requestActivation(Display* display, Window window, unsigned long time) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = static_cast<long>(time);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

}  // namespace

void activateForLaunch(QWidget& window, const QString& startupId, const QString& activationToken) {
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Qt's Wayland platform hands it to the compositor's xdg-activation with the next
        // request to activate, and takes it out of the environment then.
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    Display* display = applicationDisplay();
    if (!display || startupId.isEmpty()) {
        window.activateWindow();
        return;
    }
    const Window id = window.winId();
    const QByteArray startup = startupId.toUtf8();
    // A window manager that tracks launches knows this id and its time.
    XChangeProperty(display, id, XInternAtom(display, "_NET_STARTUP_ID", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(startup.constData()),
                    static_cast<int>(startup.size()));
    if (const unsigned long time = launchTime(startupId)) {
        requestActivation(display, id, time);
    } else {
        window.activateWindow();
    }
    sendStartupMessage(display, id, "remove: ID=" + startup);
    XFlush(display);
}

QPoint screenPositionOf(const QWidget* widget, QPoint inside) {
    Display* display = applicationDisplay();
    if (!display || !widget->window()->testAttribute(Qt::WA_WState_Created)) {
        return widget->mapToGlobal(inside);
    }
    const QPoint inWindow = widget->mapTo(widget->window(), inside);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, static_cast<Window>(widget->window()->winId()), DefaultRootWindow(display),
                          inWindow.x(), inWindow.y(), &rootX, &rootY, &child);
    return {rootX, rootY};
}

bool windowManagerKeepsActive(const QWidget* window) {
    Display* display = applicationDisplay();
    if (!display || !window->testAttribute(Qt::WA_WState_Created)) {
        return false;
    }
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                       0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data);
    const bool active = count == 1 && format == 32 && *reinterpret_cast<Window*>(data) == window->winId();
    XFree(data);
    return active;
}

// A compositing manager owns this selection for the screen it composites (EWMH).
Atom compositorSelection(Display* display) {
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    return XInternAtom(display, name.constData(), False);
}

bool compositorRunning() {
    Display* display = applicationDisplay();
    return display && XGetSelectionOwner(display, compositorSelection(display)) != 0;
}

CompositorWatch::CompositorWatch(QObject* parent) : QObject(parent), running_(compositorRunning()) {
    Display* display = applicationDisplay();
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

ActiveWindowWatch::ActiveWindowWatch(QObject* parent) : QObject(parent) {
    Display* display = applicationDisplay();
    if (!display) {
        return;
    }
    root_ = DefaultRootWindow(display);
    activeWindow_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    // Added to what the toolkit already asks of the root window on this connection.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root_, &attributes);
    XSelectInput(display, root_, attributes.your_event_mask | PropertyChangeMask);
    XFlush(display);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ActiveWindowWatch::~ActiveWindowWatch() {
    if (root_ != 0) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool ActiveWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    // A property change as it is on the wire: the kind, then the window and the property.
    struct PropertyChange {
        uint8_t type, pad;
        uint16_t sequence;
        uint32_t window, atom;
    };
    const auto* event = static_cast<const PropertyChange*>(message);
    if ((event->type & 0x7F) == PropertyNotify && event->window == root_ && event->atom == activeWindow_) {
        emit changed();
    }
    return false;  // the platform reads these too
}
