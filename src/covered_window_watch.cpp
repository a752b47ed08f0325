#include "covered_window_watch.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

// Last: Xlib's macros would rename Qt's identifiers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A window property's 32-bit items.
std::vector<unsigned long> propertyItems(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 64, False, type,
                           &actualType, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    XFree(data);
    return items;
}

// Whether the X window is one of this program's own, which never hide the program from the user.
bool ownWindow(Window window) {
    const auto windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(),
                       [window](const QWindow* w) { return w->handle() && w->winId() == window; });
}

// The event as it is on the wire: the kind, then the window, then what the server tells.
struct WindowEvent {
    uint8_t type, pad;
    uint16_t sequence;
    uint32_t window;
    uint32_t detail;  // a visibility's state in the low byte; a property's atom
};

}  // namespace

CoveredWindowWatch::CoveredWindowWatch(QWidget& window) : window_(window) {
    if (!applicationDisplay()) {
        return;
    }
    window_.installEventFilter(this);
    connect(&activeWindows_, &ActiveWindowWatch::changed, this, &CoveredWindowWatch::followActiveWindow);
    QCoreApplication::instance()->installNativeEventFilter(this);
}

CoveredWindowWatch::~CoveredWindowWatch() {
    if (applicationDisplay()) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool CoveredWindowWatch::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Show) {
        watchWindow();
        followActiveWindow();
    } else if (event->type() == QEvent::Hide) {
        obscured_ = false;  // a window mapped again is told afresh
        update();
    }
    return false;
}

void CoveredWindowWatch::watchWindow() {
    Display* display = applicationDisplay();
    const auto window = static_cast<Window>(window_.winId());
    if (window == watched_) {
        return;
    }
    watched_ = window;
    // Added to what the toolkit asks of its window.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XSelectInput(display, window, attributes.your_event_mask | VisibilityChangeMask);
    XFlush(display);
}

void CoveredWindowWatch::followActiveWindow() {
    Display* display = applicationDisplay();
    const auto active = propertyItems(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    const Window window = active.size() == 1 && !ownWindow(active[0]) ? active[0] : 0;
    if (window != activeWindow_) {
        if (activeWindow_ != 0) {
            XSelectInput(display, activeWindow_, NoEventMask);
        }
        activeWindow_ = window;
        if (window != 0) {
            // Only this program's own requests on that window change; the other client's stay.
            XSelectInput(display, window, PropertyChangeMask | StructureNotifyMask);
        }
        XFlush(display);
    }
    fullscreenInFront_ = activeWindowFullscreenHere();
    update();
}

bool CoveredWindowWatch::activeWindowFullscreenHere() const {
    Display* display = applicationDisplay();
    if (activeWindow_ == 0) {
        return false;
    }
    const auto states = propertyItems(display, activeWindow_, "_NET_WM_STATE", XA_ATOM);
    const Atom fullscreen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    if (std::find(states.begin(), states.end(), fullscreen) == states.end()) {
        return false;
    }
    // The screen it fills is the one the window is on when it holds the window's middle.
    Window root = 0, child = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, activeWindow_, &root, &x, &y, &width, &height, &border, &depth) ||
        !XTranslateCoordinates(display, activeWindow_, root, 0, 0, &rootX, &rootY, &child)) {
        return false;
    }
    const QRect filled(rootX, rootY, static_cast<int>(width), static_cast<int>(height));
    return filled.contains(screenPositionOf(&window_, window_.rect().center()));
}

bool CoveredWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || watched_ == 0) {
        return false;
    }
    const auto* event = static_cast<const WindowEvent*>(message);
    const int type = event->type & 0x7F;
    if (type == VisibilityNotify && event->window == watched_) {
        obscured_ = (event->detail & 0xFF) == VisibilityFullyObscured;
        update();
    } else if (activeWindow_ != 0 && event->window == activeWindow_) {
        if (type == DestroyNotify) {
            activeWindow_ = 0;  // nothing left to stop following
        }
        if (type == DestroyNotify || type == PropertyNotify || type == ConfigureNotify) {
            fullscreenInFront_ = activeWindowFullscreenHere();
            update();
        }
    }
    return false;  // the platform reads these too
}

void CoveredWindowWatch::update() {
    const bool covered = window_.isVisible() && (obscured_ || fullscreenInFront_);
    if (covered != covered_) {
        covered_ = covered;
        emit coveredChanged(covered);
    }
}
