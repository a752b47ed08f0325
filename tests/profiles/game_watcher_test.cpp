#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "focused_app.h"
#include "game_watcher.h"
#include "process_scanner.h"

namespace {

struct RecordingNotifier : Notifier {
    void notify(const std::string& summary, const std::string& body) override {
        shown.push_back(summary + "|" + body);
    }
    std::vector<std::string> shown;
};

struct RecordingSwitcher : ProfileSwitcher {
    bool switchTo(const QString& profile) override {
        actions.push_back("switch " + QFileInfo(profile).fileName().toStdString());
        return unitThere;
    }
    void putBack() override { actions.push_back("put back"); }
    std::vector<std::string> actions;
    bool unitThere = true;
};

// A process folder laid out as /proc is, with the processes the test starts and ends.
class ProcessFolder {
public:
    ProcessFolder() { setLastStarted(1); }
    void start(int pid, const QByteArray& environment, const QByteArray& commandLine,
               const char* state = "S") {
        QDir(dir.path()).mkdir(QString::number(pid));
        write(pid, "environ", environment);
        write(pid, "cmdline", commandLine);
        write(pid, "comm", commandLine.split('\0').front().split('/').last() + '\n');
        write(pid, "stat", QByteArray::number(pid) + " (x) " + state + " 1 1");
        setLastStarted(pid);
    }
    void becomeZombie(int pid) { write(pid, "stat", QByteArray::number(pid) + " (x) Z 1 1"); }
    void end(int pid) { QDir(dir.filePath(QString::number(pid))).removeRecursively(); }
    QString path() const { return dir.path(); }

private:
    void write(int pid, const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::number(pid) + '/' + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    void setLastStarted(int pid) {
        QFile file(dir.filePath(QStringLiteral("loadavg")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0.00 0.00 0.00 1/100 " + QByteArray::number(pid) + '\n');
    }
    QTemporaryDir dir;
};

class Watcher : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(library.open(error));
        ASSERT_TRUE(library.link({"4242", "gt"}, error));
        ASSERT_TRUE(library.link({"Game.exe", "rally"}, error));
    }
    QTemporaryDir config;
    ProfileLibrary library{config.filePath(QStringLiteral("profiles"))};
    ProcessFolder processes;
    ProcessScanner scanner{processes.path()};
    RecordingSwitcher switcher;
    RecordingNotifier notifier;
    ActionLog log{config.filePath(QStringLiteral("state"))};
    GameWatcher watcher{library, scanner, switcher, log, notifier};
};

TEST_F(Watcher, GivesEachGameItsProfileUntilItsLastProcessEnds) {
    processes.start(10, "HOME=/root", QByteArray("bash\0", 5));
    watcher.scanOnce();
    processes.start(20, QByteArray("A=1\0SteamAppId=4242\0", 20), QByteArray("reaper\0", 7));
    processes.start(21, QByteArray("SteamAppId=4242\0", 16), QByteArray("/games/gt/gt\0", 13));
    watcher.scanOnce();
    processes.start(30, "", QByteArray("wine\0C:\\Games\\GAME.EXE\0", 23));  // waits for the first
    processes.end(20);
    watcher.scanOnce();
    processes.becomeZombie(21);  // ended, not yet reaped by its parent
    watcher.scanOnce();
    watcher.scanOnce();
    processes.end(30);
    watcher.scanOnce();
    EXPECT_EQ(switcher.actions,
              std::vector<std::string>({"switch gt.xml", "put back", "switch rally.xml", "put back"}));
    EXPECT_EQ(notifier.shown, std::vector<std::string>({"Pedal profile gt|Applied for 4242.",
                                                        "Pedal profile rally|Applied for Game.exe."}));
}

TEST_F(Watcher, TellsTheDesktopWhenAProfileCouldNotBeApplied) {
    switcher.unitThere = false;
    processes.start(20, QByteArray("SteamAppId=4242\0", 16), QByteArray("gt\0", 3));
    watcher.scanOnce();
    processes.end(20);
    watcher.scanOnce();
    EXPECT_EQ(switcher.actions, std::vector<std::string>({"switch gt.xml"})) << "nothing to put back";
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0],
              "Pedal profile gt not applied|The game runs with the unit's settings as they are; " +
                  log.filePath() + " says why.");
}

struct FakeFocusedApp : FocusedAppReader {
    std::optional<uint32_t> focusedApp() override { return app; }
    std::optional<uint32_t> app;
};

struct FocusCase {
    const char* name;
    std::optional<uint32_t> focused;  // nullopt: no gamescope
    std::vector<std::string> actionsAfter;
};

// Inside gamescope the app in front is the game, whatever runs behind it; outside, the processes tell.
TEST_F(Watcher, InsideGamescopeTheAppInFrontIsTheGame) {
    FakeFocusedApp focus;
    FocusedAppGames games(focus, scanner);
    GameWatcher inGamescope(library, games, switcher, log, notifier);
    processes.start(30, "", QByteArray("wine\0C:\\Games\\Game.exe\0", 23));
    const FocusCase cases[] = {
        {"Steam in front, a linked game behind it", 769u, {}},
        {"the linked game in front", 4242u, {"switch gt.xml"}},
        {"still in front", 4242u, {"switch gt.xml"}},
        {"Steam in front again", 769u, {"switch gt.xml", "put back"}},
        {"gamescope gone: the game behind is found",
         std::nullopt,
         {"switch gt.xml", "put back", "switch rally.xml"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        focus.app = c.focused;
        inGamescope.scanOnce();
        EXPECT_EQ(switcher.actions, c.actionsAfter);
    }
}

}  // namespace
