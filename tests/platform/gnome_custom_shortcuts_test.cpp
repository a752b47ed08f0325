/*
 * Runs GnomeCustomShortcuts::replace against a real gsettings with its settings kept in a
 * throwaway folder, and reads the results back through the gsettings command line. The fixture
 * points XDG_CONFIG_HOME at a temporary directory and selects the keyfile backend before the first
 * gsettings call, so the child processes share that store. The test is skipped when gsettings or
 * GNOME's media-keys schema is missing.
 */
#include "gnome_custom_shortcuts.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "x_desktop.h"

namespace {

const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
// The common prefix of the custom-keybinding paths; the user's entry and the program's own entries
// both sit below it.
const QString kOwnPath = QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

// GNOME's settings as gsettings tells them, from a store of the test's own: the keyfile backend
// keeps them in a private folder, across processes as dconf would.
class GnomeCustomShortcutsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (findProgram("gsettings").empty()) {
            GTEST_SKIP() << "gsettings is not installed (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_CONFIG_HOME", home_.path().toLocal8Bit());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        // This runs after the environment is set, so the schema check already goes through the
        // private store.
        if (!QString::fromUtf8(run({"list-keys", kSchema})).contains(QStringLiteral("custom-keybindings"))) {
            GTEST_SKIP() << "GNOME's media-keys settings schema is not installed";
        }
    }
    // Clears the variables so later tests in the process no longer use the private store.
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("GSETTINGS_BACKEND");
    }

    // Waits for gsettings to exit and returns its standard output without surrounding whitespace,
    // which is the value in GVariant text form, quotes included.
    static QByteArray run(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("gsettings"), arguments);
        process.waitForFinished();
        return process.readAllStandardOutput().trimmed();
    }
    // Reads one key of a single custom shortcut through the relocatable schema placed at that
    // path.
    static QByteArray shortcutKey(const QString& path, const char* key) {
        return run({"get", kSchema + ".custom-keybinding:" + path, key});
    }

    QTemporaryDir home_;
};

// The program's bindings become GNOME shortcuts running `tunewell step`; registering again
// replaces them, and the user's own shortcut stays.
TEST_F(GnomeCustomShortcutsTest, ReplacesItsOwnShortcutsAndKeepsTheUsers) {
    const QString users = kOwnPath + "custom0/";
    run({"set", kSchema + ".custom-keybinding:" + users, "name", "'Terminal'"});
    // The user's shortcut is already in the list before the program registers anything.
    run({"set", kSchema, "custom-keybindings", "['" + users + "']"});

    const std::vector<DesktopShortcut> two = {
        {"Maximum Brake force, reduce",
         "tunewell step brake.maximum-brake-force down",
         {0x74, false, true, false}},
        {"Brake's 'curve'", "tunewell step brake.exponential up", {0x76, true, false, true}}};
    std::string problem;
    ASSERT_TRUE(GnomeCustomShortcuts::replace(two, problem)) << problem;
    // The program's entries are numbered from 0 under the shared prefix and are listed after the
    // user's entry.
    const QString first = kOwnPath + "quorvane-tunewell-0/";
    const QString second = kOwnPath + "quorvane-tunewell-1/";
    EXPECT_EQ(run({"get", kSchema, "custom-keybindings"}),
              "['" + users + "', '" + first + "', '" + second + "']");
    EXPECT_EQ(shortcutKey(first, "binding"), "'<Control>F5'");
    EXPECT_EQ(shortcutKey(first, "command"), "'tunewell step brake.maximum-brake-force down'");
    EXPECT_EQ(shortcutKey(second, "binding"), "'<Alt><Shift>F7'");
    // gsettings prints a string that holds single quotes inside double quotes.
    EXPECT_EQ(shortcutKey(second, "name"), "\"Brake's 'curve'\"");

    // Registering a shorter list drops quorvane-tunewell-1 from the list and rewrites entry 0 with
    // the shortcut that remains.
    ASSERT_TRUE(GnomeCustomShortcuts::replace({two[1]}, problem)) << problem;
    EXPECT_EQ(run({"get", kSchema, "custom-keybindings"}), "['" + users + "', '" + first + "']");
    EXPECT_EQ(shortcutKey(first, "command"), "'tunewell step brake.exponential up'");
    EXPECT_EQ(shortcutKey(users, "name"), "'Terminal'");
}

}  // namespace
