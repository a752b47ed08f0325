// The desktop portal's colour-scheme setting as the window reads and follows it, against a small
// fake portal on a private session bus.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <memory>

#include "portal_color_scheme.h"
#include "private_session_bus.h"

namespace {

using Scheme = ColorSchemeSource::Scheme;

// Runs the fake settings portal program on the private bus with the starting setting as its
// argument, and drives it through its test.FakeSettings control interface.
class FakeSettingsPortal : public FakePortalProcess {
public:
    FakeSettingsPortal(const PrivateBus& bus, const QString& start)
        : FakePortalProcess(bus, QStringLiteral(TUNEWELL_FAKE_SETTINGS_PORTAL), start,
                            QStringLiteral("test.FakeSettings")) {}
    // The change reaches PortalColorScheme only through the bus, so tests wait for it with
    // eventually.
    void setScheme(const QString& value) { control().call(QStringLiteral("SetScheme"), value); }
};

struct StartCase {
    const char* portal;  // the setting at start; nullptr: no portal at all
    Scheme expected;
};

// 1 means dark and 2 means light. Any other value gives NoPreference: an undefined number, text,
// an absent setting or no portal at all.
TEST(PortalColorScheme, KnowsTheDesktopsWishFromTheStartAndFollowsIt) {
    const StartCase cases[] = {
        {"1", Scheme::PreferDark},      {"2", Scheme::PreferLight},       {"0", Scheme::NoPreference},
        {"7", Scheme::NoPreference},  // a value the portal does not define
        {"text", Scheme::NoPreference}, {"absent", Scheme::NoPreference}, {nullptr, Scheme::NoPreference},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.portal ? c.portal : "no portal");
        PrivateBus bus;
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
        std::unique_ptr<FakeSettingsPortal> portal;
        if (c.portal) {
            portal = std::make_unique<FakeSettingsPortal>(bus, QString::fromLatin1(c.portal));
            ASSERT_TRUE(portal->up()) << "the fake portal did not come up";
        }
        PortalColorScheme scheme(bus.connection());
        // Known once constructed, so that the window opens in it.
        EXPECT_EQ(scheme.scheme(), c.expected);
        if (portal) {
            // And followed from then on.
            const bool dark = c.expected == Scheme::PreferDark;
            // The setting flips to the opposite of what was read, so the change always shows;
            // NoPreference cases switch to dark.
            portal->setScheme(QString::fromLatin1(dark ? "2" : "1"));
            EXPECT_TRUE(eventually(
                [&] { return scheme.scheme() == (dark ? Scheme::PreferLight : Scheme::PreferDark); }));
        }
    }
}

TEST(PortalColorScheme, FollowsTheDesktopWhileRunning) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeSettingsPortal portal(bus, QStringLiteral("0"));
    ASSERT_TRUE(portal.up()) << "the fake portal did not come up";
    PortalColorScheme scheme(bus.connection());
    // The spy records each schemeChanged emission with its Scheme argument.
    QSignalSpy changes(&scheme, &ColorSchemeSource::schemeChanged);
    const struct {
        const char* set;
        Scheme expected;
    } steps[] = {{"1", Scheme::PreferDark},
                 {"2", Scheme::PreferLight},
                 {"text", Scheme::NoPreference},
                 {"1", Scheme::PreferDark}};
    // Each step differs from the one before it, starting from 0, so each must emit a change.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.set);
        portal.setScheme(QString::fromLatin1(step.set));
        ASSERT_TRUE(eventually([&] { return scheme.scheme() == step.expected; }));
        ASSERT_FALSE(changes.isEmpty());
        // The latest emission must carry the scheme just set.
        EXPECT_EQ(changes.takeLast().at(0).value<Scheme>(), step.expected);
    }
}

}  // namespace
