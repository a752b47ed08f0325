#pragma once

#include <QDBusConnection>

#include "notifier.h"

// org.freedesktop.Notifications on the session bus. Without a bus, or with no server on it,
// nothing is shown and nothing waits longer than kAnswerBound.
class DesktopNotifier : public Notifier {
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus()) : bus_(std::move(bus)) {}

    static constexpr int kAnswerBoundMs = 1000;

    void notify(const std::string& summary, const std::string& body) override;

private:
    QDBusConnection bus_;
};
