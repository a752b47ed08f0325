/*
 * Drives the game profiles dialog through its widgets, found by object name. A fixture writes one
 * settings file into a temporary directory and builds the dialog over a fixed list of two
 * installed games, with a file picker that returns a preset path. The table is read back as
 * "game|app id|profile" strings. After pressing the dialog's buttons, the tests open a separate
 * ProfileLibrary on the same profiles directory to see what reached the disk, and check the
 * message sink for reported errors.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "game_profiles_dialog.h"
#include "recording_message_sink.h"
#include "settings_file.h"

namespace {

class GameProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        Channel clutch(0), brake(1), throttle(2);
        brake.DeadZoneMin = 2222;
        // ASSERT_TRUE in SetUp stops the test when the file cannot be written, so no test runs
        // against a missing gt.xml.
        ASSERT_TRUE(
            saveKorvixSettings(dir.filePath(QStringLiteral("gt.xml")), clutch, brake, throttle, messages));
    }

    // The dialog over two games, with `chosen` as the file the player picks.
    std::unique_ptr<GameProfilesDialog> dialog(const QString& chosen) {
        // Each call builds a new ProfileLibrary over the same directory, so a second dialog sees
        // what an earlier one kept. The lambda captures `chosen` by value and hands back that same
        // path whenever the dialog asks for a file.
        return std::make_unique<GameProfilesDialog>(
            ProfileLibrary(profiles()),
            std::vector<InstalledGame>{{"4242", "Gran Test 7"}, {"7777", "Rally Test"}}, messages,
            [chosen] { return chosen; });
    }
    QString profiles() const { return dir.filePath(QStringLiteral("profiles")); }
    // The rows as the player reads them: game, app id, profile.
    static QStringList rows(GameProfilesDialog& d) {
        auto* table = d.findChild<QTableWidget*>(QStringLiteral("gameTable"));
        QStringList shown;
        // Columns 0 to 2 are read on every row, so the profile cell must exist even when empty;
        // that is why unlinked rows end in a bare "|".
        for (int row = 0; row < table->rowCount(); ++row) {
            shown << table->item(row, 0)->text() + "|" + table->item(row, 1)->text() + "|" +
                         table->item(row, 2)->text();
        }
        return shown;
    }
    static void click(GameProfilesDialog& d, const char* button) {
        d.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    }
    static void select(GameProfilesDialog& d, int row) {
        d.findChild<QTableWidget*>(QStringLiteral("gameTable"))->selectRow(row);
    }

    QTemporaryDir dir;
    RecordingMessageSink messages;
};

TEST_F(GameProfiles, ListsTheGamesAndKeepsTheProfileChosenForEach) {
    auto shown = dialog(dir.filePath(QStringLiteral("gt.xml")));
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("Game profiles"));
    EXPECT_EQ(rows(*shown), QStringList({"Gran Test 7|4242|", "Rally Test|7777|"}));
    // With no row selected, choosing a profile is not offered.
    EXPECT_FALSE(shown->findChild<QPushButton*>(QStringLiteral("chooseProfileButton"))->isEnabled());

    select(*shown, 1);
    click(*shown, "chooseProfileButton");
    // The profile takes the picked file's base name: gt.xml is shown as "gt".
    EXPECT_EQ(rows(*shown), QStringList({"Gran Test 7|4242|", "Rally Test|7777|gt"}));
    ProfileLibrary library(profiles());
    QString error;
    ASSERT_TRUE(library.open(error));
    EXPECT_EQ(library.links(), std::vector<GameLink>({{"7777", "gt"}})) << "what tunewell game list shows";
    EXPECT_TRUE(QFile::exists(library.profilePath("gt")));

    // Opened again, it shows what was kept.
    auto again = dialog(QString());
    EXPECT_EQ(rows(*again), QStringList({"Gran Test 7|4242|", "Rally Test|7777|gt"}));
    select(*again, 1);
    click(*again, "clearProfileButton");
    EXPECT_EQ(rows(*again), QStringList({"Gran Test 7|4242|", "Rally Test|7777|"}));
    EXPECT_TRUE(library.links().empty());
    // No message in the whole test means that neither the pick nor the clear reported anything.
    EXPECT_TRUE(messages.texts.empty());
}

TEST_F(GameProfiles, RefusesAFileThatIsNotASettingsFileAndKeepsTheLinks) {
    QFile bad(dir.filePath(QStringLiteral("bad.xml")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A root element with none of the channel data, so loading it fails.
    bad.write("<Settings/>");
    bad.close();
    auto shown = dialog(bad.fileName());
    select(*shown, 0);
    click(*shown, "chooseProfileButton");
    // Unchanged rows mean the refused file linked no game.
    EXPECT_EQ(rows(*shown), QStringList({"Gran Test 7|4242|", "Rally Test|7777|"}));
    EXPECT_FALSE(messages.texts.empty()) << "the load says what is wrong";
}

TEST_F(GameProfiles, CopiesTheLaunchOptionForSteam) {
    auto shown = dialog(QString());
    // Cleared first, so the check below cannot pass on text already on the clipboard.
    QApplication::clipboard()->clear();
    click(*shown, "copyLaunchOptionButton");
    // The %command% placeholder is copied literally, not expanded.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("tunewell run -- %command%"));
}

}  // namespace
