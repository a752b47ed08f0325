#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QProcess>
#include <chrono>
#include <functional>

// Runs the window thread's loop until the condition holds or the bound passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A session bus of the test's own, so that no real desktop answers.
class PrivateBus {
public:
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=" TUNEWELL_TEST_DATA "/private_session_bus.conf"),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(name_);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    QDBusConnection connection() const { return QDBusConnection::connectToBus(address_, name_); }
    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
    QString name_ = QStringLiteral("portal-test-%1").arg(++count_);
    static inline int count_ = 0;
};

// A fake desktop portal (a Python script) in a process of its own on the private bus, answering
// as `mode` says and driven through its `control` interface, which has a Quit method.
class FakePortalProcess {
public:
    FakePortalProcess(const PrivateBus& bus, const QString& script, const QString& mode,
                      const QString& control)
        : bus_(bus.connection()), controlInterface_(control) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own Python, which has its D-Bus bindings.
        process_.start(QStringLiteral("/usr/bin/python3"), {script, mode});
    }
    ~FakePortalProcess() { quit(); }

    bool running() const { return bus_.interface()->isServiceRegistered(kService); }
    bool ended() const { return process_.state() == QProcess::NotRunning; }
    // True once the portal answers on the bus; false when it ended first or the bound passed.
    bool up() {
        return eventually([&] { return running() || ended(); }) && running();
    }
    QDBusInterface control() {
        return QDBusInterface(kService, QStringLiteral("/org/freedesktop/portal/desktop"), controlInterface_,
                              bus_);
    }
    void quit() {
        if (process_.state() != QProcess::NotRunning) {
            control().call(QStringLiteral("Quit"));
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }

private:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    QDBusConnection bus_;
    QString controlInterface_;
    QProcess process_;
};
