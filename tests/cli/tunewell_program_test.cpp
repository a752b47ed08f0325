/*
 * Runs the built tunewell program as a child process against a simulated unit whose state lives in
 * the test's temporary folder, so every tunewell a test starts, those started by a run's command
 * included, sees the same settings. SetUp writes three profiles that differ only in the brake's
 * start dead zone (111, 2222 and 3333) and applies the first, so the value read back tells which
 * profile the unit holds. The tests drive run, auto, game add, apply and list, then check exit
 * codes, standard error, the action log and the unit's settings before, during and after each
 * command.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#include <pwd.h>

#include "another_user.h"
#include "exit_codes.h"
#include "report_codec.h"
#include "settings_file.h"
#include "unit_access.h"
#include "wait_until.h"

namespace {

// Answers Ok to every message, so saving a profile in the fixture never waits on a prompt.
struct Quiet : MessageSink {
    MessageAnswer showMessage(const std::string&, const std::string&, MessageButtons) override {
        return MessageAnswer::Ok;
    }
};

// The tunewell program against one simulated unit that keeps its settings in a folder, so that
// every tunewell started in a test, the commands that `run` starts included, meets the same unit.
class TunewellProgram : public ::testing::Test {
protected:
    void SetUp() override {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TUNEWELL_SIMULATE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("TUNEWELL_SIMULATE_HZ"), QStringLiteral("100"));
        // Each tunewell points its simulated unit at this folder, which is how separate processes
        // share one unit.
        environment.insert(QStringLiteral("TUNEWELL_SIMULATE_STATE"), dir.path());
        environment.insert(QStringLiteral("TUNEWELL_SIMULATE_TRACE"), path("trace"));
        // The runtime, config and state folders all lie inside the test folder, so runs, links and
        // logs never touch the user's own.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("runtime"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        // No desktop's notifications: a test that wants them starts a bus of its own.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + path("no-bus"));
        // Cleared so a test started from a game's environment does not hand every run a linked app
        // id.
        environment.remove(QStringLiteral("SteamAppId"));
        environment.remove(QStringLiteral("STEAM_COMPAT_APP_ID"));
        // The program's own folder goes first on PATH, so "tunewell" inside commands run by sh
        // resolves to the build under test.
        environment.insert(QStringLiteral("PATH"), QFileInfo(QStringLiteral(TUNEWELL_PROGRAM)).path() +
                                                       QLatin1Char(':') +
                                                       environment.value(QStringLiteral("PATH")));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        // A runtime folder as the session gives it: the user's own, mode 0700.
        QDir(dir.path()).mkdir(QStringLiteral("runtime"));
        // Exactly owner read, write and execute, since the mkdir above leaves the mode to the
        // umask.
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        save("original.xml", 111);
        save("gt.xml", 2222);
        save("rally.xml", 3333);
        // Puts the unit at the 111 baseline that every test expects to find restored.
        ASSERT_EQ(tunewell({"apply", "original.xml"}), kExitSuccess);
    }

    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A profile that differs from the defaults in the brake's start dead zone.
    void save(const char* name, int brakeStart) {
        Channel clutch(0), brake(1), throttle(2);
        brake.DeadZoneMin = brakeStart;
        Quiet quiet;
        ASSERT_TRUE(saveKorvixSettings(path(name), clutch, brake, throttle, quiet));
    }

    void start(const QStringList& arguments) {
        process.start(QStringLiteral(TUNEWELL_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForStarted());
    }
    int finish() {
        // Twenty seconds; errors is filled even on timeout, so the failure can show what tunewell
        // said.
        EXPECT_TRUE(process.waitForFinished(20000)) << "tunewell did not end";
        errors = QString::fromUtf8(process.readAllStandardError()).toStdString();
        // A crash gives -1, which no expected exit code equals.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    int tunewell(const QStringList& arguments) {
        start(arguments);
        return finish();
    }

    // The brake's start dead zone as a fresh `tunewell get` finds it in the unit.
    int brakeStart(const char* file) {
        QFile saved(path(file));
        if (!saved.open(QIODevice::ReadOnly)) {
            return -1;
        }
        const QByteArray xml = saved.readAll();
        // Takes the first DeadZoneMin after the Brake tag; 13 is the length of "<DeadZoneMin>",
        // and the value runs to the next '<', so "<DeadZoneMin>2222</DeadZoneMin>" gives 2222. A
        // missing file gives -1.
        const int brake = static_cast<int>(xml.indexOf("<Brake>"));
        const int from = static_cast<int>(xml.indexOf("<DeadZoneMin>", brake)) + 13;
        return xml.mid(from, xml.indexOf('<', from) - from).toInt();
    }
    int unitBrakeStart() {
        // Overwrites now.xml and errors on each call, so it can be polled in waitUntil.
        EXPECT_EQ(tunewell({"get", "now.xml"}), kExitSuccess) << errors;
        return brakeStart("now.xml");
    }

    // The action log's lines, as the player finds them.
    QByteArray actionLog() {
        // Under XDG_STATE_HOME as set in SetUp; a missing log reads as empty, so polling may start
        // before tunewell writes it.
        QFile log(path("state/quorvane-tunewell/tunewell.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    void setEnvironment(const QString& name, const QString& value) {
        QProcessEnvironment environment = process.processEnvironment();
        // A null value removes the variable, while an empty string would set it to empty.
        if (value.isNull()) {
            environment.remove(name);
        } else {
            environment.insert(name, value);
        }
        process.setProcessEnvironment(environment);
    }

    QTemporaryDir dir;
    QProcess process;
    std::string errors;
};

struct RunCase {
    const char* name;
    QString command;  // sh -c; "during.xml" records the unit's settings while it runs
    int exitStatus;
};

TEST_F(TunewellProgram, RunSwitchesForTheCommandAndRestoresWhateverWayItEnds) {
    // A command killed by signal N is expected to give 128 + N, the shell's convention; SIGKILL
    // gives 137.
    const RunCase cases[] = {
        {"succeeds", "tunewell get during.xml", 0},
        {"fails", "tunewell get during.xml; exit 3", 3},
        {"killed by a signal", "tunewell get during.xml; kill -KILL $$", 128 + SIGKILL},
        {"terminated", "tunewell get during.xml; kill -TERM $$", 128 + SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path("during.xml"));
        // The profile must be in the unit while the command runs (2222) and gone after it, however
        // the command ended.
        EXPECT_EQ(tunewell({"run", "gt.xml", "--", "sh", "-c", c.command}), c.exitStatus) << errors;
        EXPECT_EQ(brakeStart("during.xml"), 2222);
        EXPECT_EQ(unitBrakeStart(), 111);
    }
}

TEST_F(TunewellProgram, RunKeepsTheProfileUntilWhatTheCommandLeftBehindHasEnded) {
    // A launcher that starts the game in the background and exits at once.
    EXPECT_EQ(tunewell({"run", "gt.xml", "--", "sh", "-c",
                        "(sh -c 'sleep 1; tunewell get during.xml; echo > left' &); exit 4"}),
              4)
        << errors;
    // "left" is written after the background child reads the unit, so its presence once run
    // returns shows run waited for it.
    EXPECT_TRUE(QFile::exists(path("left"))) << "run ended before the process left behind";
    EXPECT_EQ(brakeStart("during.xml"), 2222);
    EXPECT_EQ(unitBrakeStart(), 111);
}

struct LinkedRunCase {
    const char* name;
    const char* variable;  // set to "4242" or "999" as Steam would, or nothing
    const char* appId;
    QStringList command;  // "during.xml" records the unit's settings while it runs
    int brakeStartDuring;
    const char* errorPart;
};

TEST_F(TunewellProgram, RunWithoutAFileTakesTheProfileLinkedToTheGame) {
    ASSERT_EQ(tunewell({"game", "add", "4242", "gt.xml"}), kExitSuccess) << errors;
    ASSERT_EQ(tunewell({"game", "add", "Game.exe", "rally.xml"}), kExitSuccess) << errors;
    const QStringList get = {"tunewell", "get", "during.xml"};
    // "GAME.EXE" at the end of a Windows path still matches the "Game.exe" link, and an unknown or
    // missing app id leaves the 111 baseline, with a message but a successful exit.
    const LinkedRunCase cases[] = {
        {"Steam's app id", "SteamAppId", "4242", get, 2222, ""},
        {"Proton's app id", "STEAM_COMPAT_APP_ID", "4242", get, 2222, ""},
        {"a Windows program in the command line",
         nullptr,
         nullptr,
         {"sh", "-c", "tunewell get during.xml", "C:\\Games\\GAME.EXE"},
         3333,
         ""},
        {"an unknown app id", "SteamAppId", "999", get, 111,
         "No profile is linked to Steam app 999; it runs with the unit's settings as they are."},
        {"no app id", nullptr, nullptr, get, 111, "No profile is linked to this game"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables are cleared before each case, so one case's app id cannot leak into the
        // next.
        setEnvironment(QStringLiteral("SteamAppId"), QString());
        setEnvironment(QStringLiteral("STEAM_COMPAT_APP_ID"), QString());
        if (c.variable) {
            setEnvironment(QString::fromLatin1(c.variable), QString::fromLatin1(c.appId));
        }
        QFile::remove(path("during.xml"));
        // No file before "--", so the profile has to come from the game links added above.
        EXPECT_EQ(tunewell(QStringList{"run", "--"} + c.command), kExitSuccess) << errors;
        EXPECT_NE(errors.find(c.errorPart), std::string::npos) << errors;
        EXPECT_EQ(brakeStart("during.xml"), c.brakeStartDuring);
        // Cleared again so the check below reads the unit without any app id in its environment.
        setEnvironment(QStringLiteral("SteamAppId"), QString());
        setEnvironment(QStringLiteral("STEAM_COMPAT_APP_ID"), QString());
        EXPECT_EQ(unitBrakeStart(), 111);
    }
}

TEST_F(TunewellProgram, ARunThatSwitchedNothingSaysWhyInTheLog) {
    // With simulation off there is no unit; the run must still start its command and log the
    // reason.
    setEnvironment(QStringLiteral("TUNEWELL_SIMULATE"), QStringLiteral("0"));
    EXPECT_EQ(tunewell({"run", "gt.xml", "--", "true"}), kExitSuccess);
    const QByteArray log = actionLog();
    EXPECT_TRUE(log.contains("run[")) << log.constData();
    for (const char* line : {"No Korvix unit found.", "The command runs with no settings switched.",
                             "started true with gt.xml", "true ended with status 0"}) {
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.constData();
    }
    EXPECT_NE(errors.find("No Korvix unit found."), std::string::npos) << errors;
}

struct GameCase {
    const char* name;
    const char* steamAppId;  // in the game's environment, or none
    QStringList game;
    int brakeStartDuring;
    bool killed;  // or ended with SIGTERM
};

TEST_F(TunewellProgram, AutoGivesEachGameItsProfileAndPutsBackWhatItFound) {
    ASSERT_EQ(tunewell({"game", "add", "4242", "gt.xml"}), kExitSuccess) << errors;
    ASSERT_EQ(tunewell({"game", "add", "Game.exe", "rally.xml"}), kExitSuccess) << errors;
    // A separate process, so the fixture's process stays free for the tunewell get calls that poll
    // the unit.
    QProcess watcher;
    watcher.setProcessEnvironment(process.processEnvironment());
    watcher.start(QStringLiteral(TUNEWELL_PROGRAM), {"auto"});
    // Games start only after the watcher logs that it is watching, so the first game cannot be
    // missed.
    ASSERT_TRUE(waitUntil([&] { return actionLog().contains("watching for linked games"); }))
        << watcher.readAllStandardError().constData();

    const GameCase cases[] = {
        {"a Steam game, killed", "4242", {"sleep", "60"}, 2222, true},
        {"a Windows program", nullptr, {"sh", "-c", "sleep 60; true", "C:\\Games\\Game.exe"}, 3333, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QProcess game;
        QProcessEnvironment environment = process.processEnvironment();
        if (c.steamAppId) {
            environment.insert(QStringLiteral("SteamAppId"), QString::fromLatin1(c.steamAppId));
        }
        game.setProcessEnvironment(environment);
        game.start(c.game.front(), c.game.mid(1));
        ASSERT_TRUE(game.waitForStarted());
        EXPECT_TRUE(
            waitUntil([&] { return unitBrakeStart() == c.brakeStartDuring; }, std::chrono::seconds(10)))
            << "the game's profile was not applied";
        // One game is killed, the other terminated; both ways must lead to the baseline being put
        // back.
        c.killed ? game.kill() : game.terminate();
        ASSERT_TRUE(game.waitForFinished(10000));
        EXPECT_TRUE(waitUntil([&] { return unitBrakeStart() == 111; }, std::chrono::seconds(10)))
            << "the settings were not put back";
    }
    // The watcher must end with success when terminated, not with a signal status.
    watcher.terminate();
    EXPECT_TRUE(watcher.waitForFinished(10000));
    EXPECT_EQ(watcher.exitCode(), kExitSuccess) << watcher.readAllStandardError().constData();
}

TEST_F(TunewellProgram, AutoStartedAfterAKilledOnePutsBackWhatThatOneFound) {
    ASSERT_EQ(tunewell({"game", "add", "4242", "gt.xml"}), kExitSuccess) << errors;
    QProcess game;
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert(QStringLiteral("SteamAppId"), QStringLiteral("4242"));
    game.setProcessEnvironment(environment);
    // The game starts before any watcher, so the first watcher finds it already running.
    game.start(QStringLiteral("sleep"), {"60"});
    ASSERT_TRUE(game.waitForStarted());
    QProcess watcher;
    watcher.setProcessEnvironment(process.processEnvironment());
    watcher.start(QStringLiteral(TUNEWELL_PROGRAM), {"auto"});
    ASSERT_TRUE(waitUntil([&] { return unitBrakeStart() == 2222; }, std::chrono::seconds(10)));
    // Killed with the game still running, so the unit keeps 2222 and what the watcher found is
    // left for a later one.
    watcher.kill();
    ASSERT_TRUE(watcher.waitForFinished(10000));
    // Only one watcher acts at a time; the killed one's lock went with it.
    QProcess second;
    second.setProcessEnvironment(process.processEnvironment());
    // Two watchers start together; the log line below shows one of them refused to act while the
    // other did.
    second.start(QStringLiteral(TUNEWELL_PROGRAM), {"auto"});
    QProcess third;
    third.setProcessEnvironment(process.processEnvironment());
    third.start(QStringLiteral(TUNEWELL_PROGRAM), {"auto"});
    EXPECT_TRUE(waitUntil(
        [&] {
            return actionLog().contains(
                "Another tunewell auto, or the window, already switches the profiles of games.");
        },
        std::chrono::seconds(10)));
    game.kill();
    ASSERT_TRUE(game.waitForFinished(10000));
    // The watcher that acts must put back 111, the settings the killed one found, not anything it
    // found itself.
    EXPECT_TRUE(waitUntil([&] { return unitBrakeStart() == 111; }, std::chrono::seconds(10)));
    EXPECT_TRUE(actionLog().contains("(it was killed); they are put back first."));
    for (QProcess* left : {&second, &third}) {
        left->terminate();
        left->waitForFinished(10000);
    }
}

TEST_F(TunewellProgram, RunHandsSigtermToTheCommandAndRestoresAfterIt) {
    // The trap reads the unit and exits 9 on TERM, so the exit code shows the command received the
    // signal sent to tunewell.
    start({"run", "gt.xml", "--", "sh", "-c",
           "trap 'tunewell get during.xml; echo > terminated; exit 9' TERM; echo > started;"
           "while :; do sleep 0.02; done"});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(path("started")); }, std::chrono::seconds(10)));
    // The signal goes to tunewell, not to the shell, so tunewell must pass it on and wait for the
    // command.
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    EXPECT_EQ(finish(), 9) << errors;
    EXPECT_TRUE(QFile::exists(path("terminated")));
    EXPECT_EQ(brakeStart("during.xml"), 2222);
    EXPECT_EQ(unitBrakeStart(), 111);
}

TEST_F(TunewellProgram, ASecondRunRestoresWhatTheFirstFound) {
    // The inner run applies rally.xml inside the outer one's gt.xml; between.xml is read after the
    // inner run ends.
    EXPECT_EQ(tunewell({"run", "gt.xml", "--", "sh", "-c",
                        "tunewell run rally.xml -- tunewell get inner.xml; tunewell get between.xml;"
                        "tunewell get outer.xml"}),
              0)
        << errors;
    EXPECT_EQ(brakeStart("inner.xml"), 3333);
    EXPECT_EQ(brakeStart("between.xml"), 111);  // what the first found, not the first's profile
    EXPECT_EQ(unitBrakeStart(), 111);
    // After the outer run no saved found settings stay in the runtime folder.
    EXPECT_FALSE(QFile::exists(path("runtime/quorvane-tunewell/run-01A2.xml")));
}

TEST_F(TunewellProgram, RunNeverStandsBetweenThePlayerAndTheGame) {
    QFile bad(path("bad.xml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A file tunewell refuses as a profile; the command must still run and its exit code pass
    // through.
    bad.write("<Settings/>");
    bad.close();
    EXPECT_EQ(tunewell({"run", "bad.xml", "--", "sh", "-c", "tunewell get during.xml; exit 6"}), 6);
    EXPECT_NE(errors.find("The profile was refused"), std::string::npos) << errors;
    EXPECT_EQ(brakeStart("during.xml"), 111);

    QProcessEnvironment noUnit = process.processEnvironment();
    noUnit.insert(QStringLiteral("TUNEWELL_SIMULATE"), QStringLiteral("0"));
    process.setProcessEnvironment(noUnit);
    // No unit at all; "ran" shows the command still started.
    EXPECT_EQ(tunewell({"run", "gt.xml", "--", "sh", "-c", "echo > ran; exit 5"}), 5);
    EXPECT_TRUE(QFile::exists(path("ran")));
    EXPECT_NE(errors.find("No Korvix unit found."), std::string::npos) << errors;

    // A command that cannot be started gives kExitCommandNotFound, not one of the command's own
    // codes.
    EXPECT_EQ(tunewell({"run", "gt.xml", "--", "no-such-command-here"}), kExitCommandNotFound);
    EXPECT_NE(errors.find("cannot run no-such-command-here"), std::string::npos) << errors;
}

TEST_F(TunewellProgram, AUnitThatMayNotBeOpenedIsExplained) {
    QProcessEnvironment denied = process.processEnvironment();
    denied.insert(QStringLiteral("TUNEWELL_SIMULATE_ACCESS"), QStringLiteral("denied"));
    process.setProcessEnvironment(denied);
    // Removed first, so the trace below shows only what list itself did.
    QFile::remove(path("trace"));
    start({"list"});
    EXPECT_EQ(finish(), kExitNoUnit);
    // The explanation goes to standard error alone; standard output stays empty.
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    // Found, not missing; the command alone on its line, so that copying the line copies it only.
    EXPECT_EQ(errors,
              std::string("tunewell: A Korvix unit was found at /simulated/korvix/1, but this user is not "
                          "allowed to open it.\n"
                          "tunewell: Install the udev rule once: install the Debian package "
                          "quorvane-tunewell, or run in the source folder:\n"
                          "\n    ") +
                  kUdevRuleInstallCommand +
                  "\n\n"
                  "tunewell: Then unplug the unit and plug it in again.\n");
    QFile trace(path("trace"));
    // Passes too when there is no trace to open; a " recv " line would mean a message reached the
    // unit.
    EXPECT_FALSE(trace.open(QIODevice::ReadOnly) && trace.readAll().contains(" recv "))
        << "nothing reached the unit";
}

TEST_F(TunewellProgram, ARunPutsBackWhatAKilledRunFoundBeforeItsOwnProfile) {
    // $$ is the shell's pid and exec keeps it for sleep, so "started" names the process that must
    // be killed below.
    start({"run", "gt.xml", "--", "sh", "-c", "echo $$ > started; exec sleep 60"});
    // Waits for the pid to be written, not only for the file to appear.
    ASSERT_TRUE(waitUntil([&] { return QFile(path("started")).size() > 0; }, std::chrono::seconds(10)))
        << "the command did not start";
    // Killed as the out-of-memory killer or a lost session would, with its command.
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    QFile started(path("started"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    // The command dies too, as it would with a lost session, so nothing of the first run is left.
    kill(static_cast<pid_t>(started.readAll().trimmed().toInt()), SIGKILL);
    ASSERT_EQ(unitBrakeStart(), 2222) << "the killed run left its profile in the unit";

    // Only the clutch comes from the next profile: the brake shows what the unit had before.
    EXPECT_EQ(tunewell({"run", "--only", "clutch", "rally.xml", "--", "tunewell", "get", "during.xml"}), 0)
        << errors;
    EXPECT_NE(
        errors.find("ended without putting back the settings it found (it was killed); they are put back "
                    "first."),
        std::string::npos)
        << errors;
    EXPECT_EQ(brakeStart("during.xml"), 111);
    EXPECT_EQ(unitBrakeStart(), 111);
    EXPECT_FALSE(QFile::exists(path("runtime/quorvane-tunewell/run-01A2.xml")));
}

TEST_F(TunewellProgram, TheUnitReceivesTheFilesSettingsAsTheTraceShows) {
    QFile::remove(path("trace"));
    ASSERT_EQ(tunewell({"apply", "--store", "gt.xml"}), kExitSuccess) << errors;
    QFile trace(path("trace"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    QStringList received;
    // fields[2] is "recv" on lines the unit received; fields 3 to 5 are the three bytes compared
    // below.
    for (const QByteArray& line : trace.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && fields[2] == "recv") {
            received << QString::fromLatin1(fields.mid(3, 3).join(' '));
        }
    }
    // Who are you, your settings; the three channels; store; the settings again; stop. The
    // brake's start dead zone 2222 is 0x08AE.
    EXPECT_EQ(received, QStringList({"00 01 00", "00 04 00", "00 03 00", "00 03 01", "00 03 02", "00 05 00",
                                     "00 04 00", "0f 00 00"}));
    // Read again from the start, since the loop above consumed the file.
    trace.seek(0);
    EXPECT_TRUE(trace.readAll().contains("recv 00 03 01 00 00 ff ff ae 08"));
}

TEST_F(TunewellProgram, AnotherUserCanNeitherPoseAsTheWindowNorPlantWhatRunRestores) {
    if (!AnotherUser::canPlay()) {
        GTEST_SKIP() << "needs root to be another user";
    }
    // A su or sudo shell: no XDG_RUNTIME_DIR, a temporary folder that every user writes in.
    const QString temporary = AnotherUser::makeSharedTemporaryFolder(dir.path());
    ASSERT_FALSE(temporary.isEmpty());
    QProcessEnvironment environment = process.processEnvironment();
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    process.setProcessEnvironment(environment);

    // The other user was there first: in Qt's fallback runtime folder, beside it under the bare
    // socket name Qt resolves in the temporary folder, and in the folder tunewell makes for itself.
    const QString qtRuntime =
        temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    // The folder name tunewell is expected to make for this user, already taken by the other user.
    const QString own = temporary + QStringLiteral("/quorvane-tunewell-") + QString::number(geteuid());
    ASSERT_TRUE(AnotherUser::makesFolder(qtRuntime, 0700));
    ASSERT_TRUE(AnotherUser::makesFolder(own));
    ASSERT_TRUE(AnotherUser::makesFolder(own + QStringLiteral("/quorvane-tunewell")));
    // Listens on the three socket paths tunewell could ask and counts the connections it gets.
    AnotherUser::Impostor impostor({qtRuntime + QStringLiteral("/quorvane-tunewell.socket"),
                                    temporary + QStringLiteral("/quorvane-tunewell.socket"),
                                    own + QStringLiteral("/quorvane-tunewell.socket")});
    ASSERT_TRUE(impostor.listening());
    // What a run would restore, said to be found by a run that is still going (the impostor).
    save("planted.xml", 4444);
    QFile planted(path("planted.xml"));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    const QByteArray plantedSettings = planted.readAll();
    const QString lockTarget = path("made-through-the-lock");
    // The same lock symlink, saved settings and runs list (naming the impostor, which is alive)
    // are planted at both levels.
    for (const QString& state : {own, own + QStringLiteral("/quorvane-tunewell")}) {
        ASSERT_TRUE(AnotherUser::makesSymlink(state + QStringLiteral("/run-01A2.lock"), lockTarget));
        ASSERT_TRUE(AnotherUser::makesFile(state + QStringLiteral("/run-01A2.xml"), plantedSettings));
        ASSERT_TRUE(AnotherUser::makesFile(state + QStringLiteral("/run-01A2.runs"),
                                           QByteArray::number(impostor.pid()) + '\n'));
    }

    EXPECT_EQ(tunewell({"run", "gt.xml", "--", "tunewell", "get", "during.xml"}), kExitSuccess) << errors;
    // Nothing on standard error: taking the next free folder name is expected to pass without any
    // message.
    EXPECT_EQ(errors, "") << "a folder of the user's own was taken under the next name";
    EXPECT_TRUE(QFileInfo(own + QStringLiteral("-1/quorvane-tunewell")).isDir());
    EXPECT_EQ(brakeStart("during.xml"), 2222) << "the profile was switched for the command";
    EXPECT_EQ(unitBrakeStart(), 111) << "what was found is restored, not the planted settings";
    // Apply still works afterwards, so nothing planted kept tunewell from changing the unit.
    EXPECT_EQ(tunewell({"apply", "gt.xml"}), kExitSuccess) << errors;
    EXPECT_EQ(unitBrakeStart(), 2222);
    EXPECT_FALSE(QFileInfo::exists(lockTarget)) << "the planted lock was not followed";
    // Zero connections show that tunewell asked none of the three sockets the other user made.
    EXPECT_EQ(impostor.connectionsTaken(), 0) << "tunewell never asked the other user's socket";
}

}  // namespace
