#pragma once

#include <QAbstractNativeEventFilter>
#include <QKeyEvent>
#include <QObject>
#include <QWidget>
#include <cstdint>

// The Windows virtual-key code of a pressed key; 0 for a key no binding can name. On X11 the key
// is named by the first symbol of its key code, as the key observer names the releases it sees,
// so a binding captured from a key always matches that key's release.
uint32_t virtualKeyOf(const QKeyEvent* event);

// Raises and activates a shown top-level window for a launch the user made. The launcher's X11
// startup id or Wayland activation token (empty when there was none) tells a window manager or
// compositor that refuses windows raising themselves that the user asked for this one; on X11 it
// also ends the launch feedback (the busy cursor) of that launch.
void activateForLaunch(QWidget& window, const QString& startupId, const QString& activationToken);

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
