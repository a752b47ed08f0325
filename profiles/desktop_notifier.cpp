#include "desktop_notifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

void DesktopNotifier::notify(const std::string& summary, const std::string& body) {
    if (!bus_.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Quorvane Tunewell") << 0u << QStringLiteral("quorvane-tunewell")
         << QString::fromStdString(summary) << QString::fromStdString(body) << QStringList() << QVariantMap()
         << -1;
    // Waited for, briefly: tunewell may end right after, and an unsent call would be lost.
    bus_.call(call, QDBus::Block, kAnswerBoundMs);
}
