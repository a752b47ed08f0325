#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeyEvent>
#include <QObject>
#include <QPoint>
#include <QWidget>
#include <cstdint>

class QWidget;
struct _XDisplay;

// The application's own X connection; none off X11.
_XDisplay* applicationDisplay();

// The Windows virtual-key code of a pressed key; 0 for a key no binding can name. On X11 the key
// is named by the first symbol of its key code, as the key observer names the releases it sees,
// so a binding captured from a key always matches that key's release.
uint32_t virtualKeyOf(const QKeyEvent* event);

// Raises and activates a shown top-level window for a launch the user made. The launcher's X11
// startup id or Wayland activation token (empty when there was none) tells a window manager or
// compositor that refuses windows raising themselves that the user asked for this one; on X11 it
// also ends the launch feedback (the busy cursor) of that launch.
void activateForLaunch(QWidget& window, const QString& startupId, const QString& activationToken);

// Where a point of a shown widget lies on the screen. On X11 the server is asked, since the
// window manager may just have moved the window.
QPoint screenPositionOf(const QWidget* widget, QPoint inside = {});

// Whether the window manager still names the window active (_NET_ACTIVE_WINDOW), as it does
// while it grabs the keyboard to move the window. False off X11 or without such a manager.
bool windowManagerKeepsActive(const QWidget* window);

// Whether a compositing manager runs on the application's X screen, so that windows can have
// see-through pixels. False off X11.
bool compositorRunning();

// Tells when a compositing manager starts or stops on the application's X screen, while the
// watch lives. Tells nothing off X11.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit CompositorWatch(QObject* parent = nullptr);
    ~CompositorWatch() override;

    bool running() const { return running_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void runningChanged(bool running);

private:
    int selectionNotify_ = -1;  // the XFixes event that tells a new owner; -1 without one
    unsigned long selection_ = 0;
    bool running_ = false;
};

// Tells when the window manager names another window active (_NET_ACTIVE_WINDOW) on the
// application's X screen, while the watch lives. Tells nothing off X11.
class ActiveWindowWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit ActiveWindowWatch(QObject* parent = nullptr);
    ~ActiveWindowWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void changed();

private:
    unsigned long root_ = 0;  // none off X11
    unsigned long activeWindow_ = 0;
};
