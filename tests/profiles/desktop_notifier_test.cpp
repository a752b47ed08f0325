#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>

#include "desktop_notifier.h"
#include "private_session_bus.h"
#include "wait_until.h"

namespace {

// The fake notification server in a process of its own.
class FakeNotificationServer {
public:
    explicit FakeNotificationServer(const PrivateBus& bus) : bus_(bus.connection()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TUNEWELL_FAKE_NOTIFICATIONS)});
    }
    ~FakeNotificationServer() {
        control().call(QStringLiteral("Quit"));
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool running() const { return bus_.interface()->isServiceRegistered(kService); }
    QStringList shown() {
        const QDBusReply<QStringList> reply = control().call(QStringLiteral("Shown"));
        return reply.isValid() ? reply.value() : QStringList{reply.error().message()};
    }

private:
    QDBusInterface control() {
        return QDBusInterface(kService, QStringLiteral("/org/freedesktop/Notifications"),
                              QStringLiteral("test.FakeNotifications"), bus_);
    }
    static inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus_;
    QProcess process_;
};

TEST(DesktopNotifier, ShowsTheSwitchOnTheDesktopsServer) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeNotificationServer server(bus);
    ASSERT_TRUE(waitUntil([&] { return server.running(); }, std::chrono::seconds(10)))
        << "the fake notification server did not start";
    DesktopNotifier notifier(bus.connection());
    notifier.notify("Pedal profile gt", "Applied for 4242.");
    EXPECT_EQ(server.shown(), QStringList{"Quorvane Tunewell|Pedal profile gt|Applied for 4242."});
}

TEST(DesktopNotifier, SaysNothingWhereNoServerAnswers) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    DesktopNotifier withoutServer(bus.connection());
    withoutServer.notify("Pedal profile gt", "Applied for 4242.");
    DesktopNotifier withoutBus(
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"), QStringLiteral("no-bus")));
    withoutBus.notify("Pedal profile gt", "Applied for 4242.");
}

}  // namespace
