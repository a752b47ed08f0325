// The desktop's shortcut portal as the program uses it, against a small fake portal on a private
// session bus: what the desktop answers, what the hotkey dialog then tells, and which presses
// and releases step a value.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QProcess>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "portal_key_observer.h"
#include "private_session_bus.h"

namespace {

using namespace std::chrono_literals;

// The observer's shortcut ids are the trigger strings, CTRL+SHIFT+F7 and F8 here, so the fake is
// pressed and released by those names.
constexpr uint32_t kF7 = 0x76, kF8 = 0x77;
const KeyRelease kCtrlShiftF7{kF7, false, true, true};
const KeyRelease kF8Alone{kF8, false, false, false};
const std::vector<WantedKey> kBindings = {
    {kCtrlShiftF7, "CTRL + SHIFT + F7", "Maximum Brake force, reduce"},
    {kF8Alone, "F8", "Maximum Brake force, increase"},
};

// The fake shortcut portal, answering as `mode` says.
class FakePortal {
public:
    // Launches the fake shortcut portal program on the private bus with mode as its start
    // argument.
    FakePortal(const PrivateBus& bus, const QString& mode)
        : process_(bus, QStringLiteral(TUNEWELL_FAKE_PORTAL), mode, QStringLiteral("test.FakePortal")) {}

    bool up() { return process_.up(); }
    void press(const QString& id) { process_.control().call(QStringLiteral("Press"), id); }
    void release(const QString& id) { process_.control().call(QStringLiteral("Release"), id); }
    // Returns what the fake recorded of sessions and bindings. If the call fails, the error
    // message comes back instead, so a failed assertion shows why.
    QString registered() {
        const QDBusReply<QString> reply = process_.control().call(QStringLiteral("Registered"));
        return reply.isValid() ? reply.value() : reply.error().message();
    }
    void quit() { process_.quit(); }

private:
    FakePortalProcess process_;
};

// The observer as the window has it: releases collected as the window thread would take them.
struct Observed {
    // A press may wait up to releaseBound for its release; a press still held past it is counted
    // then, as the stroke tests show.
    explicit Observed(const PrivateBus& bus, std::chrono::milliseconds releaseBound = 300ms)
        : observer(bus.connection(), releaseBound) {
        observer.setCallback([this](const KeyRelease& r) { releases.push_back(r); });
    }
    // Hands queued releases to the callback on this thread, as the window thread would.
    void take() { observer.processReleases(); }
    // A substring check, since the notice joins several lines.
    bool noticeHas(const std::string& text) const {
        return observer.desktopNotice().find(text) != std::string::npos;
    }

    PortalKeyObserver observer;
    std::vector<KeyRelease> releases;
};

struct AnswerCase {
    const char* mode;  // how the fake portal answers; nullptr: no portal at all
    std::vector<std::string> notice;
};

// Every expected fragment must appear in the notice. Accepted keys are listed under a header line,
// and a changed trigger or a refusal each name what to do. With no portal, or no GlobalShortcuts
// interface, a single notice replaces the per-binding lines.
TEST(PortalKeyObserver, TellsPerBindingWhatTheDesktopAnswered) {
    const std::string settings =
        "change it in the desktop's shortcut settings (KDE Plasma: System Settings, Shortcuts, "
        "\"quorvane_tunewell\"; GNOME: Settings, Keyboard, Keyboard Shortcuts).";
    const std::string noPortal =
        "This desktop offers no global shortcuts (no GlobalShortcuts portal): hotkeys are seen only while an "
        "X11 "
        "window (XWayland) has the focus.";
    const AnswerCase cases[] = {
        {"accept",
         {"While a Wayland window has the focus:\nCTRL + SHIFT + F7 (Maximum Brake force, reduce): accepted "
          "by the "
          "desktop.\nF8 (Maximum Brake force, increase): accepted by the desktop."}},
        {"other",
         {"CTRL + SHIFT + F7 (Maximum Brake force, reduce): the desktop chose Ctrl+Alt+F9 instead; " +
              settings,
          "F8 (Maximum Brake force, increase): the desktop chose Ctrl+Alt+F9 instead; " + settings}},
        {"refuse",
         {"CTRL + SHIFT + F7 (Maximum Brake force, reduce): refused by the desktop; it works only while an "
          "X11 "
          "window has the focus.",
          "F8 (Maximum Brake force, increase): refused by the desktop"}},
        {"unassigned", {"F8 (Maximum Brake force, increase): refused by the desktop"}},
        {"absent", {noPortal}},
        {nullptr, {noPortal}},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "no portal");
        PrivateBus bus;
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        std::unique_ptr<FakePortal> portal;
        if (c.mode) {
            portal = std::make_unique<FakePortal>(bus, QString::fromLatin1(c.mode));
            ASSERT_TRUE(portal->up()) << "the fake portal did not come up";
        }
        Observed o(bus);
        o.observer.setWantedKeys(kBindings);
        // The portal answers over the bus asynchronously, so the notice is polled until every
        // fragment is present.
        ASSERT_TRUE(eventually([&] {
            return std::all_of(c.notice.begin(), c.notice.end(),
                               [&](const std::string& t) { return o.noticeHas(t); });
        })) << o.observer.desktopNotice();
        if (std::string(c.mode ? c.mode : "") == "absent" || !c.mode) {
            EXPECT_EQ(o.observer.desktopNotice(), noPortal) << "said once, not per binding";
        }
    }
}

TEST(PortalKeyObserver, RegistersEachKeyWithTheSessionAndAgainWhenTheBindingsChange) {
    PrivateBus bus;
    FakePortal portal(bus, QStringLiteral("accept"));
    ASSERT_TRUE(portal.up());
    Observed o(bus);
    o.observer.setWantedKeys(kBindings);
    // Some desktops register only the shortcuts given with the session: they go in both.
    const QString first = QStringLiteral(
        "created:CTRL+SHIFT+F7=CTRL+SHIFT+F7,F8=F8|bound:CTRL+SHIFT+F7=CTRL+SHIFT+F7,F8=F8|closed:0");
    // The fake lists what came with creating the session, what was bound, and a closed count.
    // closed reaching 1 in the second string shows the old session was closed when the bindings
    // changed.
    ASSERT_TRUE(eventually([&] { return portal.registered() == first; }))
        << portal.registered().toStdString();

    o.observer.setWantedKeys(
        {{KeyRelease{'A', true, false, false}, "ALT + A", "Brake Output Limit, reduce"}});
    // Letters take the portal's lower-case form, so ALT + A registers as ALT+a.
    const QString second = QStringLiteral("created:ALT+a=ALT+a|bound:ALT+a=ALT+a|closed:1");
    ASSERT_TRUE(eventually([&] { return portal.registered() == second; }))
        << portal.registered().toStdString();
    EXPECT_TRUE(eventually([&] {
        return o.noticeHas("ALT + A (Brake Output Limit, reduce): accepted by the desktop.");
    })) << o.observer.desktopNotice();
}

// A press and release of a shortcut as the desktop reports them.
struct StrokeCase {
    const char* name;
    std::vector<std::pair<char, const char*>> events;  // 'p' Activated, 'r' Deactivated, of an id
    size_t releases;                                   // counted once the release bound has passed
};

// One portal serves all cases, and each case waits until its fresh observer's F8 is accepted. A
// press with no release counts at the bound, and a second press before any release is a stroke of
// its own. A lone release still counts once, and F9 is no binding.
TEST(PortalKeyObserver, CountsEachStrokeOnceOnItsRelease) {
    PrivateBus bus;
    FakePortal portal(bus, QStringLiteral("accept"));
    ASSERT_TRUE(portal.up());
    const StrokeCase cases[] = {
        {"press and release", {{'p', "F8"}, {'r', "F8"}}, 1},
        {"two strokes", {{'p', "F8"}, {'r', "F8"}, {'p', "F8"}, {'r', "F8"}}, 2},
        {"a press whose release never comes counts once", {{'p', "F8"}}, 1},
        {"a second press before any release", {{'p', "F8"}, {'p', "F8"}, {'r', "F8"}}, 2},
        {"a release alone", {{'r', "F8"}}, 1},
        {"a shortcut that is not ours", {{'p', "F9"}, {'r', "F9"}}, 0},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Observed o(bus, 300ms);
        o.observer.setWantedKeys(kBindings);
        ASSERT_TRUE(eventually([&] { return o.noticeHas("F8 (Maximum Brake force, increase): accepted"); }));
        for (const auto& [kind, id] : c.events) {
            kind == 'p' ? portal.press(QString::fromLatin1(id)) : portal.release(QString::fromLatin1(id));
        }
        // Past the release bound nothing more may come.
        const auto settled = std::chrono::steady_clock::now() + 600ms;
        // Keeps taking for 600 ms, twice the 300 ms bound, so a late or duplicate release would
        // show in the count.
        eventually([&] {
            o.take();
            return std::chrono::steady_clock::now() > settled;
        });
        EXPECT_EQ(o.releases.size(), c.releases);
        for (const KeyRelease& r : o.releases) {
            EXPECT_EQ(r, kF8Alone);
        }
    }
}

// With a 100 ms bound, the F7 press counts while still held. Its later release must add no second
// F7, so the next release seen is F8's.
TEST(PortalKeyObserver, ALateReleaseOfAPressAlreadyCountedCountsNoMore) {
    PrivateBus bus;
    FakePortal portal(bus, QStringLiteral("accept"));
    ASSERT_TRUE(portal.up());
    Observed o(bus, 100ms);
    o.observer.setWantedKeys(kBindings);
    ASSERT_TRUE(
        eventually([&] { return o.noticeHas("CTRL + SHIFT + F7 (Maximum Brake force, reduce): accepted"); }));
    portal.press(QStringLiteral("CTRL+SHIFT+F7"));
    ASSERT_TRUE(eventually([&] {
        o.take();
        return !o.releases.empty();
    })) << "a press held past the bound counts";
    portal.release(QStringLiteral("CTRL+SHIFT+F7"));
    portal.press(QStringLiteral("F8"));
    portal.release(QStringLiteral("F8"));
    ASSERT_TRUE(eventually([&] {
        o.take();
        return o.releases.size() >= 2;
    }));
    EXPECT_EQ(o.releases, (std::vector<KeyRelease>{kCtrlShiftF7, kF8Alone}));
}

// The portal quits with F8 still pressed. The notice must switch to the stopped text and that
// press must count for nothing. A new portal on the same bus must then get the same bindings again
// without another setWantedKeys call.
TEST(PortalKeyObserver, SaysWhenThePortalGoesAwayAndRegistersAgainWhenItIsBack) {
    PrivateBus bus;
    auto portal = std::make_unique<FakePortal>(bus, QStringLiteral("accept"));
    ASSERT_TRUE(portal->up());
    Observed o(bus);
    o.observer.setWantedKeys(kBindings);
    ASSERT_TRUE(eventually([&] { return o.noticeHas("accepted by the desktop"); }));
    portal->press(QStringLiteral("F8"));
    portal->quit();
    ASSERT_TRUE(eventually([&] {
        return o.observer.desktopNotice() ==
               "The desktop's shortcut service has stopped: hotkeys are seen only while an X11 window "
               "(XWayland) has "
               "the focus, until it is back.";
    })) << o.observer.desktopNotice();
    // Taken only after the notice changed, so the portal's end has already been handled.
    o.take();
    EXPECT_TRUE(o.releases.empty()) << "a press cut off by the portal's end steps nothing";

    portal = std::make_unique<FakePortal>(bus, QStringLiteral("accept"));
    ASSERT_TRUE(portal->up());
    ASSERT_TRUE(eventually([&] {
        return o.noticeHas("F8 (Maximum Brake force, increase): accepted by the desktop.");
    })) << o.observer.desktopNotice();
    portal->press(QStringLiteral("F8"));
    portal->release(QStringLiteral("F8"));
    ASSERT_TRUE(eventually([&] {
        o.take();
        return !o.releases.empty();
    }));
    EXPECT_EQ(o.releases, std::vector<KeyRelease>{kF8Alone});
}

// Modifiers are written CTRL, ALT, SHIFT, Ctrl first, joined by +. Letters are lower case and
// digits stay as they are. A key with no portal name, 0x07 here, gives an empty trigger.
TEST(PortalKeyObserver, NamesKeysInThePortalsForm) {
    const std::pair<KeyRelease, const char*> cases[] = {
        {kCtrlShiftF7, "CTRL+SHIFT+F7"},   {{'A', true, true, false}, "CTRL+ALT+a"},
        {{'5', false, false, false}, "5"}, {{0x21, false, false, true}, "SHIFT+Prior"},
        {{0x07, false, false, false}, ""},
    };
    for (const auto& [key, trigger] : cases) {
        EXPECT_EQ(PortalKeyObserver::trigger(key).toStdString(), trigger);
    }
}

}  // namespace
