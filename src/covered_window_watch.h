#pragma once

#include <QObject>

#include "native_desktop.h"

class QWidget;

// Tells when a shown top-level window is hidden behind others, so that it paints for nobody:
// either the X server says it is fully obscured (VisibilityNotify, which only a server without a
// compositor can tell), or the active window is fullscreen on the screen the window is on (what
// tells it through a compositor and on XWayland). Tells nothing off X11.
class CoveredWindowWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit CoveredWindowWatch(QWidget& window);
    ~CoveredWindowWatch() override;

    bool covered() const { return covered_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void coveredChanged(bool covered);

private:
    void watchWindow();
    void followActiveWindow();
    bool activeWindowFullscreenHere() const;
    void update();

    QWidget& window_;
    ActiveWindowWatch activeWindows_;
    unsigned long watched_ = 0;       // the window's X id once it has one
    unsigned long activeWindow_ = 0;  // another client's, whose state is followed
    bool obscured_ = false;
    bool fullscreenInFront_ = false;
    bool covered_ = false;
};
