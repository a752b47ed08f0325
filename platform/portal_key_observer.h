#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <map>
#include <memory>

#include "key_observer.h"

class QDBusArgument;
class QDBusMessage;
class QDBusServiceWatcher;

// The desktop's global shortcuts (the GlobalShortcuts portal), for keys pressed while a native
// Wayland window has the focus, which X RECORD never sees. Each bound key is registered as one
// shortcut; the desktop reports its press (Activated) and its release (Deactivated), and the
// release is what counts. The desktop may assign another key or none; desktopNotice() says so
// per binding. Everything runs on the window thread, in its event loop.
class PortalKeyObserver : public QObject, public KeyObserver {
    Q_OBJECT

public:
    // A press whose release the desktop never reports counts once after this long.
    static constexpr std::chrono::milliseconds kReleaseBound{1000};

    explicit PortalKeyObserver(const QDBusConnection& bus,
                               std::chrono::milliseconds releaseBound = kReleaseBound);
    ~PortalKeyObserver() override;

    // Registers the keys anew when they differ from those registered.
    void setWantedKeys(const std::vector<WantedKey>& keys) override;
    std::string desktopNotice() const override;

    // The portal's form of a key: "CTRL+SHIFT+F7"; empty for a key it cannot name.
    static QString trigger(const KeyRelease& key);

private slots:
    void onResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    // (session, shortcut id, time stamp, options)
    void onActivated(const QDBusMessage& signal);
    void onDeactivated(const QDBusMessage& signal);
    void onShortcutsChanged(const QDBusMessage& message);
    void onPortalGone();
    void onPortalBack();

private:
    enum class State { Probing, NoPortal, Idle, Registering, Registered, Gone };
    // One key as registered, with the bindings it serves.
    struct Shortcut {
        KeyRelease key;
        QString trigger;
        std::vector<WantedKey> bindings;
        enum class Answer { Waiting, Accepted, OtherKey, Refused } answer = Answer::Waiting;
        QString assigned;              // the desktop's text for the key it chose
        std::unique_ptr<QTimer> held;  // running from a press until its release
        bool pressCounted = false;     // the press outlived the bound; its release counts no more
    };

    void probe();
    void listenToShortcuts();
    void registerShortcuts();
    void closeSession();
    QVariant shortcutList() const;  // the portal's a(sa{sv}) of shortcuts_
    static QString nextToken();
    QString requestPath(const QString& token) const;
    enum class Step { Session, Binding };
    void awaitResponse(const QString& path, Step step);
    void onSessionCreated(uint response, const QVariantMap& results);
    void onShortcutsBound(uint response, const QVariantMap& results);
    void disconnectResponse();
    void takeAnswers(const QDBusArgument& shortcuts);
    void refuseAll();
    void countRelease(Shortcut& shortcut);
    Shortcut* ourShortcut(const QDBusMessage& signal);

    QDBusConnection bus_;
    std::chrono::milliseconds releaseBound_;
    State state_ = State::Probing;
    std::vector<WantedKey> wanted_;
    std::map<QString, Shortcut> shortcuts_;  // by id
    QString session_;
    QString responsePath_;  // the request whose answer is awaited
    Step awaited_ = Step::Session;
    QDBusServiceWatcher* portalWatcher_;
};
