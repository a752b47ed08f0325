/*
 * Registers the user's wanted keys as global shortcuts with the desktop portal over D-Bus and
 * turns the portal's Activated and Deactivated signals into posted releases. A registration runs
 * probe, then CreateSession, then BindShortcuts. Each portal request is answered by a Response
 * signal on a path built from a token, and awaitResponse keeps one such path connected at a time.
 * state_ records the stage reached, and each shortcut's answer (Accepted, OtherKey or Refused)
 * feeds desktopNotice. A service watcher drops the session when the portal leaves and probes again
 * when it returns.
 */
#include "portal_key_observer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <set>

#include "debug_output.h"
#include "x11_key_observer.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One entry of the portal's a(sa{sv}): a shortcut's id and its properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
using PortalShortcutList = QList<PortalShortcut>;

}  // namespace

// Declared outside the anonymous namespace, at global scope, where the Qt metatype macro has to
// appear.
Q_DECLARE_METATYPE(PortalShortcut)
Q_DECLARE_METATYPE(PortalShortcutList)

namespace {

// Writes one (sa{sv}) entry; id must precede properties to match the portal's signature, and
// operator>> reads them back in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// Desktops write keys in their own way ("Ctrl+Shift+F7", "<Control><Shift>F7"); compared as a
// set of names without case.
std::set<QString> keyNames(QString text) {
    // Normalises both spellings to one set. "<Control><Shift>F7" becomes "<ctrl><shift>f7", then
    // "ctrl+shift+f7", the same set {ctrl, shift, f7} as "Ctrl+Shift+F7".
    text = text.toLower().replace(QLatin1String("control"), QLatin1String("ctrl"));
    text.replace(QLatin1Char('>'), QLatin1Char('+')).remove(QLatin1Char('<')).remove(QLatin1Char(' '));
    std::set<QString> names;
    for (const QString& name : text.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        names.insert(name);
    }
    return names;
}

// A session handle may arrive as an object path or as a plain string; both give the path text.
QString pathOrString(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

}  // namespace

PortalKeyObserver::PortalKeyObserver(const QDBusConnection& bus, std::chrono::milliseconds releaseBound)
    : bus_(bus),
      releaseBound_(releaseBound),
      portalWatcher_(new QDBusServiceWatcher(
          kService, bus_,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this)) {
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<PortalShortcutList>();
    // Without a connection no watcher signal is connected and no probe is made, so the state stays
    // NoPortal for good.
    if (!bus_.isConnected()) {
        state_ = State::NoPortal;
        return;
    }
    connect(portalWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            &PortalKeyObserver::onPortalGone);
    connect(portalWatcher_, &QDBusServiceWatcher::serviceRegistered, this, &PortalKeyObserver::onPortalBack);
    probe();
}

void PortalKeyObserver::listenToShortcuts() {
    // Made again once the portal runs: a portal started on demand has no owner to match before.
    const std::pair<const char*, const char*> shortcutSignals[] = {
        {"Activated", SLOT(onActivated(QDBusMessage))},
        {"Deactivated", SLOT(onDeactivated(QDBusMessage))},
        {"ShortcutsChanged", SLOT(onShortcutsChanged(QDBusMessage))},
    };
    for (const auto& [name, slot] : shortcutSignals) {
        // Each slot is disconnected and connected again, so the match is made anew against the
        // portal now running.
        bus_.disconnect(kService, kPath, kShortcuts, QString::fromLatin1(name), this, slot);
        bus_.connect(kService, kPath, kShortcuts, QString::fromLatin1(name), this, slot);
    }
}

PortalKeyObserver::~PortalKeyObserver() {
    closeSession();
}

QString PortalKeyObserver::trigger(const KeyRelease& key) {
    // Builds the preferred trigger as CTRL, ALT, SHIFT, then the key name. With Ctrl and Shift
    // held and keysymName returning "F7", this gives "CTRL+SHIFT+F7". A key with no name gives an
    // empty trigger.
    const std::string name = keysymName(key.virtualKey);
    if (name.empty()) {
        return {};
    }
    QString text;
    if (key.ctrl) {
        text += QLatin1String("CTRL+");
    }
    if (key.alt) {
        text += QLatin1String("ALT+");
    }
    if (key.shift) {
        text += QLatin1String("SHIFT+");
    }
    return text + QString::fromStdString(name);
}

void PortalKeyObserver::probe() {
    state_ = State::Probing;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Reads the GlobalShortcuts version property only to learn whether the interface answers; an
    // error means there is no portal.
    get << kShortcuts << QStringLiteral("version");
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // A reply that arrives after the state has left Probing, for instance because the portal
        // went away meanwhile, changes nothing.
        if (state_ != State::Probing) {
            return;
        }
        if (call->isError()) {
            state_ = State::NoPortal;
            DebugOutput::write(desktopNotice());
            return;
        }
        state_ = State::Idle;
        listenToShortcuts();
        registerShortcuts();
    });
}

void PortalKeyObserver::setWantedKeys(const std::vector<WantedKey>& keys) {
    // Equal bindings cause no new registration, so repeated calls with the same list do not
    // recreate the session.
    if (keys == wanted_) {
        return;
    }
    wanted_ = keys;
    // While probing, without a portal or after it is gone, the keys are only stored; a successful
    // probe registers them later.
    if (state_ == State::Idle || state_ == State::Registering || state_ == State::Registered) {
        registerShortcuts();
    }
}

QString PortalKeyObserver::nextToken() {
    // Unique in the process: a request's path is made from it and the connection's name.
    static unsigned count = 0;
    return QStringLiteral("tunewell%1").arg(++count);
}

QString PortalKeyObserver::requestPath(const QString& token) const {
    // The unique name ":1.42" becomes "1_42", giving .../request/1_42/<token>, the path on which
    // the portal answers the request.
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalKeyObserver::awaitResponse(const QString& path, Step step) {
    // Only one request is awaited at a time: the match for any earlier path is removed before the
    // new one is made.
    disconnectResponse();
    responsePath_ = path;
    awaited_ = step;
    bus_.connect(kService, path, kRequest, QStringLiteral("Response"), this,
                 SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
}

void PortalKeyObserver::disconnectResponse() {
    if (responsePath_.isEmpty()) {
        return;
    }
    bus_.disconnect(kService, responsePath_, kRequest, QStringLiteral("Response"), this,
                    SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    responsePath_.clear();
}

void PortalKeyObserver::onResponse(uint response, const QVariantMap& results, const QDBusMessage& message) {
    // An answer to an earlier request may already be on its way when a new one is made.
    if (responsePath_.isEmpty() || message.path() != responsePath_) {
        return;
    }
    disconnectResponse();
    // awaited_ decides which stage the answer belongs to.
    if (awaited_ == Step::Session) {
        onSessionCreated(response, results);
    } else {
        onShortcutsBound(response, results);
    }
}

void PortalKeyObserver::closeSession() {
    disconnectResponse();
    if (session_.isEmpty()) {
        return;
    }
    // Sent without waiting for a reply. session_ is cleared at once, so later signals that name
    // the old session are ignored by ourShortcut and onShortcutsChanged.
    bus_.call(
        QDBusMessage::createMethodCall(kService, session_, QStringLiteral("org.freedesktop.portal.Session"),
                                       QStringLiteral("Close")),
        QDBus::NoBlock);
    session_.clear();
}

void PortalKeyObserver::registerShortcuts() {
    // Each registration starts from a fresh session. The old session is closed and every Shortcut
    // is discarded, held timer and all.
    closeSession();
    shortcuts_.clear();
    for (const WantedKey& wanted : wanted_) {
        // Bindings with the same trigger share one shortcut id, so one desktop shortcut serves
        // several purposes. A key without a name gets the id "key-<virtualKey>", for example
        // "key-124".
        Shortcut& shortcut =
            shortcuts_[trigger(wanted.key).isEmpty() ? QStringLiteral("key-%1").arg(wanted.key.virtualKey)
                                                     : trigger(wanted.key)];
        shortcut.key = wanted.key;
        shortcut.trigger = trigger(wanted.key);
        shortcut.bindings.push_back(wanted);
    }
    // With no wanted keys, no session is made and the state rests at Idle.
    if (shortcuts_.empty()) {
        state_ = State::Idle;
        return;
    }
    state_ = State::Registering;
    const QString token = nextToken();
    // The Response match is set up before CreateSession is sent, so an answer that comes at once
    // is still caught.
    awaitResponse(requestPath(token), Step::Session);
    QDBusMessage create =
        QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("CreateSession"));
    // The shortcuts go here too: some desktops register only those given with the session.
    create << QVariantMap{{QStringLiteral("handle_token"), token},
                          // KDE names the shortcuts' group in its settings after the session, and
                          // keeps what the user chose there for the next session of that name.
                          {QStringLiteral("session_handle_token"), QStringLiteral("quorvane_tunewell")},
                          {QStringLiteral("shortcuts"), shortcutList()}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(create), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        // A failed call marks everything refused only while the state is still Registering.
        if (call->isError() && state_ == State::Registering) {
            refuseAll();
        }
    });
}

// description joins every binding's purpose with "; ". preferred_trigger is left out when the key
// has no name, leaving the choice to the desktop.
QVariant PortalKeyObserver::shortcutList() const {
    PortalShortcutList list;
    for (const auto& [id, shortcut] : shortcuts_) {
        QStringList purposes;
        for (const WantedKey& binding : shortcut.bindings) {
            purposes << QString::fromStdString(binding.purpose);
        }
        QVariantMap properties{{QStringLiteral("description"), purposes.join(QLatin1String("; "))}};
        if (!shortcut.trigger.isEmpty()) {
            properties.insert(QStringLiteral("preferred_trigger"), shortcut.trigger);
        }
        list.push_back({id, properties});
    }
    return QVariant::fromValue(list);
}

void PortalKeyObserver::onSessionCreated(uint response, const QVariantMap& results) {
    session_ = pathOrString(results.value(QStringLiteral("session_handle")));
    // A nonzero response, or a reply without a session handle, marks every shortcut refused.
    if (response != 0 || session_.isEmpty()) {
        refuseAll();
        return;
    }
    const QString token = nextToken();
    awaitResponse(requestPath(token), Step::Binding);
    QDBusMessage bind =
        QDBusMessage::createMethodCall(kService, kPath, kShortcuts, QStringLiteral("BindShortcuts"));
    // The empty string is the parent window identifier that BindShortcuts takes before its
    // options.
    bind << QVariant::fromValue(QDBusObjectPath(session_)) << shortcutList() << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(bind), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        if (call->isError() && state_ == State::Registering) {
            refuseAll();
        }
    });
}

void PortalKeyObserver::onShortcutsBound(uint response, const QVariantMap& results) {
    // A nonzero response means the request was cancelled or failed, and every shortcut becomes
    // Refused.
    if (response != 0) {
        refuseAll();
        return;
    }
    state_ = State::Registered;
    // The shortcuts result holds what the desktop actually bound, which may differ from the
    // preferred triggers.
    takeAnswers(results.value(QStringLiteral("shortcuts")).value<QDBusArgument>());
    DebugOutput::write(desktopNotice());
}

void PortalKeyObserver::refuseAll() {
    disconnectResponse();
    // A refusal also ends in Registered, so desktopNotice lists each binding as refused and a
    // later setWantedKeys registers again.
    state_ = State::Registered;
    for (auto& [id, shortcut] : shortcuts_) {
        shortcut.answer = Shortcut::Answer::Refused;
    }
    DebugOutput::write(desktopNotice());
}

void PortalKeyObserver::takeAnswers(const QDBusArgument& answers) {
    PortalShortcutList list;
    // A missing or non-array answer leaves the list empty, so every shortcut is marked Refused.
    if (answers.currentType() == QDBusArgument::ArrayType) {
        answers >> list;
    }
    for (auto& entry : shortcuts_) {
        Shortcut& shortcut = entry.second;
        const auto answer = std::find_if(list.begin(), list.end(),
                                         [&](const PortalShortcut& s) { return s.id == entry.first; });
        const QString assigned =
            answer == list.end() ? QString()
                                 : answer->properties.value(QStringLiteral("trigger_description")).toString();
        shortcut.assigned = assigned;
        if (assigned.isEmpty()) {
            shortcut.answer = Shortcut::Answer::Refused;
        } else if (keyNames(assigned) == keyNames(shortcut.trigger)) {
            shortcut.answer = Shortcut::Answer::Accepted;
        } else {
            shortcut.answer = Shortcut::Answer::OtherKey;
        }
    }
}

void PortalKeyObserver::onShortcutsChanged(const QDBusMessage& message) {
    const QList<QVariant> arguments = message.arguments();
    // Changes for another session, or arriving when no session is open, are ignored.
    if (arguments.size() < 2 || pathOrString(arguments.at(0)) != session_ || session_.isEmpty()) {
        return;
    }
    takeAnswers(arguments.at(1).value<QDBusArgument>());
}

PortalKeyObserver::Shortcut* PortalKeyObserver::ourShortcut(const QDBusMessage& signal) {
    const QList<QVariant> arguments = signal.arguments();
    // Signals naming another session or an unknown id give nullptr. Ids are the trigger or "key-N"
    // names made in registerShortcuts.
    if (session_.isEmpty() || arguments.size() < 2 || pathOrString(arguments.at(0)) != session_) {
        return nullptr;
    }
    const auto found = shortcuts_.find(arguments.at(1).toString());
    return found == shortcuts_.end() ? nullptr : &found->second;
}

void PortalKeyObserver::countRelease(Shortcut& shortcut) {
    // Stopping the timer first keeps the same press from being posted a second time when the timer
    // would have run out.
    if (shortcut.held) {
        shortcut.held->stop();
    }
    post(shortcut.key);
}

void PortalKeyObserver::onActivated(const QDBusMessage& signal) {
    Shortcut* shortcut = ourShortcut(signal);
    if (!shortcut) {
        return;
    }
    // A second press without a release in between: the first one's release was lost.
    if (shortcut->held && shortcut->held->isActive()) {
        countRelease(*shortcut);
    }
    // The timer is made once per shortcut and reused. It lives inside the Shortcut its lambda
    // points to, so it is destroyed together with that Shortcut.
    if (!shortcut->held) {
        shortcut->held = std::make_unique<QTimer>();
        shortcut->held->setSingleShot(true);
        // If no Deactivated comes within releaseBound_, the press is posted anyway and
        // pressCounted makes the late Deactivated do nothing. For example, with a bound of 300 ms,
        // a key held for 500 ms posts at 300 ms and nothing at 500 ms.
        connect(shortcut->held.get(), &QTimer::timeout, this, [this, shortcut] {
            shortcut->pressCounted = true;
            post(shortcut->key);
        });
    }
    // Cleared on each press, so this press's own Deactivated is counted unless the timer fires
    // first.
    shortcut->pressCounted = false;
    shortcut->held->start(releaseBound_);
}

void PortalKeyObserver::onDeactivated(const QDBusMessage& signal) {
    Shortcut* shortcut = ourShortcut(signal);
    if (!shortcut) {
        return;
    }
    if (shortcut->pressCounted) {
        shortcut->pressCounted = false;
        return;
    }
    // A Deactivated within the bound posts once and stops the timer.
    countRelease(*shortcut);
}

void PortalKeyObserver::onPortalGone() {
    // A press in progress is forgotten: nobody will report its release.
    for (auto& [id, shortcut] : shortcuts_) {
        // Destroying the timer also ends its timeout connection, so no release is posted for a
        // press that was under way.
        shortcut.held.reset();
        shortcut.pressCounted = false;
    }
    disconnectResponse();
    // The session is forgotten rather than closed, because the portal that held it is gone.
    session_.clear();
    state_ = State::Gone;
}

void PortalKeyObserver::onPortalBack() {
    // Probing restarts only after the portal was lost or absent; a registration already under way
    // is left alone.
    if (state_ == State::Gone || state_ == State::NoPortal) {
        probe();
    }
}

std::string PortalKeyObserver::desktopNotice() const {
    constexpr const char* kOnlyX11 = "hotkeys are seen only while an X11 window (XWayland) has the focus";
    // Probing and Idle have nothing to report. NoPortal and Gone explain the fallback to X11
    // windows. Registering and Registered list each binding with its shortcut's answer.
    switch (state_) {
        case State::Probing:
        case State::Idle:
            return {};
        case State::NoPortal:
            return std::string("This desktop offers no global shortcuts (no GlobalShortcuts portal): ") +
                   kOnlyX11 + ".";
        case State::Gone:
            return std::string("The desktop's shortcut service has stopped: ") + kOnlyX11 +
                   ", until it is back.";
        case State::Registering:
        case State::Registered:
            break;
    }
    std::string notice = "While a Wayland window has the focus:";
    for (const auto& [id, shortcut] : shortcuts_) {
        // A shortcut shared by several bindings gives one line per binding, all with the same
        // answer.
        for (const WantedKey& binding : shortcut.bindings) {
            notice += "\n" + binding.name + " (" + binding.purpose + "): ";
            switch (shortcut.answer) {
                case Shortcut::Answer::Waiting:
                    notice += "the desktop has not answered yet.";
                    break;
                case Shortcut::Answer::Accepted:
                    notice += "accepted by the desktop.";
                    break;
                case Shortcut::Answer::OtherKey:
                    notice +=
                        "the desktop chose " + shortcut.assigned.toStdString() +
                        " instead; change it in the desktop's shortcut settings (KDE Plasma: System "
                        "Settings, Shortcuts, \"quorvane_tunewell\"; GNOME: Settings, Keyboard, Keyboard "
                        "Shortcuts).";
                    break;
                case Shortcut::Answer::Refused:
                    notice += "refused by the desktop; it works only while an X11 window has the focus.";
                    break;
            }
        }
    }
    return notice;
}
