#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <map>

#include "editor_spin_box.h"
#include "exit_codes.h"
#include "main_form_rig.h"
#include "profile_library.h"
#include "remote_server.h"
#include "settings_file.h"
#include "tunewell.h"
#include "window_game_watch.h"
#include "window_remote.h"

namespace {

using namespace std::chrono_literals;

// The watcher looks every second, so a game is met within two; the bound leaves a loaded test
// machine room, and what is checked is that it happens.
constexpr auto kWatchBound = 10s;

// What a unit applies now and what it keeps over a power cycle, pedal by pedal, compared as the
// unit has them: its configuration as it would report it.
struct UnitState {
    std::vector<Channel> live;
    std::vector<Channel> saved;
};

UnitState stateOf(const SimulatedUnit& unit) {
    UnitState state;
    for (int pedal : {kClutch, kBrake, kThrottle}) {
        state.live.push_back(unit.unitChannel(pedal));
        state.saved.push_back(unit.savedChannel(pedal));
    }
    return state;
}

void expectSameState(const UnitState& withWindow, const UnitState& without) {
    for (size_t pedal = 0; pedal < 3; ++pedal) {
        SCOPED_TRACE(pedal);
        EXPECT_EQ(encodeConfig(withWindow.live[pedal]), encodeConfig(without.live[pedal]))
            << "the settings applied";
        EXPECT_EQ(encodeConfig(withWindow.saved[pedal]), encodeConfig(without.saved[pedal]))
            << "the settings stored";
    }
}

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// The window with its socket in a folder of its own, and the tunewell program beside it with no
// unit of its own: whatever reaches the unit went through the window.
class WindowTunewellTest : public MainFormTest {
protected:
    MainForm& startWindow() {
        MainForm& f = start(1);
        remote_ = std::make_unique<WindowRemote>(f);
        server_ = std::make_unique<RemoteServer>(*remote_);
        QString error;
        EXPECT_TRUE(server_->listen(folder_.filePath(QStringLiteral("quorvane-tunewell.socket")), error))
            << error.toStdString();
        EXPECT_TRUE(pumpUntil([&] { return allConfigured(); }));
        return f;
    }

    // Starts tunewell; the window goes on serving its socket and its unit while the test pumps.
    // `own`: variables for tunewell, e.g. a simulated unit of its own that it must leave alone.
    std::unique_ptr<QProcess> startTunewell(const QStringList& arguments,
                                            const std::map<QString, QString>& own = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TUNEWELL_SIMULATE"), QStringLiteral("0"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_.path());
        for (const auto& [name, value] : own) {
            environment.insert(name, value);
        }
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(TUNEWELL_PROGRAM), arguments);
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    Outcome finish(QProcess& process) {
        EXPECT_TRUE(pumpUntil([&] { return process.state() == QProcess::NotRunning; }, 20s))
            << "tunewell did not end";
        Outcome outcome;
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput());
        outcome.err = QString::fromUtf8(process.readAllStandardError());
        return outcome;
    }

    Outcome tunewell(const QStringList& arguments) { return finish(*startTunewell(arguments)); }

    // Pulls the unit out and plugs it in again; it comes back with the settings it stored.
    void replug(SimulatedUnit& unit) {
        const HidInterfaceInfo info = unit.interfaceInfo(HidEnvironment::simulatedPath(1));
        environment.simulatedBackend->unplug(info.path);
        unit.disconnect();
        for (int pedal : {kClutch, kBrake, kThrottle}) {
            unit.setUnitChannel(unit.savedChannel(pedal));
        }
        ASSERT_TRUE(pumpUntil([] { return Global::deviceList.empty(); })) << "the unit was let go";
        environment.simulatedBackend->plug(info, environment.simulatedUnits.front());
        environment.backend->processArrivals();
    }

    // Once `run` has ended the unit has what it found, and the profile is over: plugged in again,
    // the unit comes back as it is.
    void expectRestoredForGood(QProcess& run, SimulatedUnit& unit, const UnitState& found) {
        const Outcome outcome = finish(run);
        ASSERT_EQ(outcome.exitCode, kExitSuccess) << outcome.err.toStdString();
        mark(unit);
        expectSameState(stateOf(unit), found);
        replug(unit);
        ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
        mark(unit);
        expectSameState(stateOf(unit), found);
    }

    // The unit's state after the same command line run by tunewell with no window: it opens a
    // unit of its own, which starts as the window's did.
    UnitState withoutWindow(const std::vector<std::string>& arguments) {
        HidEnvironment direct = HidEnvironment::simulated(1, 200);
        TunewellContext context;
        context.backend = direct.backend;
        context.runDirectory = folder_.filePath(QStringLiteral("run"));
        EXPECT_EQ(runTunewell(arguments, context), kExitSuccess);
        const UnitState state = stateOf(*direct.simulatedUnits.front());
        HidDevice::stopAllThreads();
        HidDevice::clearStopSignal();
        Global::reset();
        return state;
    }

    // A second profile: an exponential brake curve.
    QString otherProfile() {
        UnitSettings s{Channel(0), Channel(1), Channel(2)};
        s[kBrake].CalcType = Exponential;
        s[kBrake].Exponent = kExponentZero + 2000;
        const QString path = folder_.filePath(QStringLiteral("rally.xml"));
        EXPECT_TRUE(saveKorvixSettings(path, s[kClutch], s[kBrake], s[kThrottle], messages));
        return path;
    }

    // A profile with a one-point brake curve (output 0.7), a clutch start dead zone of 0.53 and a
    // throttle end dead zone of 95.
    QString profile() {
        UnitSettings s{Channel(0), Channel(1), Channel(2)};
        s[kBrake].CalcType = OnePoint;
        s[kBrake].OnePointValue = 507;
        s[kClutch].DeadZoneMin = 53;
        s[kThrottle].DeadZoneMax = 9500;
        const QString path = folder_.filePath(QStringLiteral("gt.xml"));
        EXPECT_TRUE(saveKorvixSettings(path, s[kClutch], s[kBrake], s[kThrottle], messages));
        return path;
    }

    // The window's game watcher, with the run folder tunewell uses here, and the profile gt.xml
    // linked to the Steam game 4242.
    std::unique_ptr<WindowGameWatch> gameWatch() {
        TunewellContext context;
        context.runDirectory = folder_.filePath(QStringLiteral("quorvane-tunewell"));
        context.profileFolder = folder_.filePath(QStringLiteral("profiles"));
        context.logFolder = folder_.filePath(QStringLiteral("log"));
        ProfileLibrary library(context.profileFolder);
        QString error;
        EXPECT_TRUE(library.open(error)) << error.toStdString();
        const auto name = library.addProfile(profile(), error);
        EXPECT_TRUE(name && library.link({"4242", *name}, error)) << error.toStdString();
        return std::make_unique<WindowGameWatch>(*remote_, context);
    }

    std::unique_ptr<QProcess> startGame() {
        auto game = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SteamAppId"), QStringLiteral("4242"));
        game->setProcessEnvironment(environment);
        game->start(QStringLiteral("sleep"), {QStringLiteral("60")});
        EXPECT_TRUE(game->waitForStarted());
        return game;
    }

    bool hasProfile(const SimulatedUnit& unit) {
        const Channel brake = unit.unitChannel(kBrake);
        return brake.CalcType == OnePoint && brake.OnePointValue == 507 &&
               unit.unitChannel(kClutch).DeadZoneMin == 53;
    }

    QByteArray actionLog() {
        QFile log(folder_.filePath(QStringLiteral("log/tunewell.log")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
    std::unique_ptr<WindowRemote> remote_;
    std::unique_ptr<RemoteServer> server_;
};

TEST_F(WindowTunewellTest, ApplyGoesThroughTheWindowShowsInItsEditorsAndEndsAsWithoutIt) {
    const QString gt = profile();
    const UnitState expected =
        withoutWindow({"apply", "--only", "brake,clutch.startpoint-deadzone", "--store", gt.toStdString()});

    MainForm& f = startWindow();
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    const size_t before = mark(unit);
    const Outcome outcome = tunewell({"apply", "--only", "brake,clutch.startpoint-deadzone", "--store", gt});
    ASSERT_EQ(outcome.exitCode, kExitSuccess) << outcome.err.toStdString();

    EXPECT_TRUE(f.ui.brakeOnePointButton->isChecked());
    EXPECT_DOUBLE_EQ(f.ui.brakeOnePointValue->value(), 0.7);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 0.53);
    EXPECT_DOUBLE_EQ(f.ui.throttleEndDeadZone->value(), Channel(kThrottle).DeadZoneMax / 100.0)
        << "the throttle was not chosen";
    // Once a pedal's new settings went out, the window sends nothing older after them. The window
    // answers before its frames reach the unit: the unit's settings count once they all have.
    const std::vector<HidFrame> sentSince = framesSince(unit, before);
    const UnitState applied = stateOf(unit);
    std::array<bool, 3> newSent{};
    for (const HidFrame& frame : sentSince) {
        if (frame[1] != CMD_SETCONFIG) {
            continue;
        }
        Channel sent(frame[2]);
        decodeConfig(sent, payloadOf(frame));
        const auto pedal = static_cast<size_t>(sent.index());
        const bool isNew = sent.sameSettings(applied.live[pedal]);
        EXPECT_TRUE(isNew || !newSent[pedal]) << "old settings of pedal " << pedal << " sent after the new";
        newSent[pedal] = newSent[pedal] || isNew;
    }
    EXPECT_TRUE(newSent[kBrake] && newSent[kClutch]);
    expectSameState(stateOf(unit), expected);
    EXPECT_EQ(unit.unitChannel(kBrake).OnePointValue, 507);
    EXPECT_EQ(unit.savedChannel(kClutch).DeadZoneMin, 53);
    EXPECT_TRUE(messages.texts.empty()) << "no message box for tunewell's request";
}

TEST_F(WindowTunewellTest, RunSwitchesThroughTheWindowAndPutsBackWhatItFound) {
    const QString gt = profile();
    const UnitState expected = withoutWindow({"run", gt.toStdString(), "--", "true"});

    MainForm& f = startWindow();
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    const UnitState found = stateOf(unit);
    // The command asks the window, through tunewell, what the unit has while it runs.
    const Outcome outcome = tunewell({"run", gt, "--", TUNEWELL_PROGRAM, "get", "-"});
    ASSERT_EQ(outcome.exitCode, kExitSuccess) << outcome.err.toStdString();
    // The one-point curve of 0.7 and the clutch's start dead zone of 0.53, as the file has them.
    EXPECT_TRUE(outcome.out.contains(QStringLiteral("<CalcType>2</CalcType>")) &&
                outcome.out.contains(QStringLiteral("<DeadZoneMin>53</DeadZoneMin>")))
        << outcome.out.toStdString();
    mark(unit);  // everything the window sent has arrived
    expectSameState(stateOf(unit), expected);
    expectSameState(stateOf(unit), found);
    EXPECT_FALSE(f.ui.brakeOnePointButton->isChecked()) << "the editors show the settings put back";
}

TEST_F(WindowTunewellTest, RunAppliesTheProfileAgainWhenTheUnitComesBackUntilItRestores) {
    const QString gt = profile();
    MainForm& f = startWindow();
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    const UnitState found = stateOf(unit);
    const auto hasProfile = [&] {
        const Channel brake = unit.unitChannel(kBrake);
        return brake.CalcType == OnePoint && brake.OnePointValue == 507 &&
               unit.unitChannel(kClutch).DeadZoneMin == 53;
    };
    const QString started = folder_.filePath(QStringLiteral("started"));
    const QString release = folder_.filePath(QStringLiteral("release"));
    const auto process =
        startTunewell({"run", gt, "--", "sh", "-c",
                       "touch \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.01; done", started, release});
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(started); }, 20s)) << "the command did not start";
    mark(unit);
    ASSERT_TRUE(hasProfile());

    replug(unit);
    EXPECT_TRUE(pumpUntil([&] { return hasProfile() && f.ui.brakeOnePointButton->isChecked(); }))
        << "the unit plugged in again did not get the profile";
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 0.53);
    QFile(release).open(QIODevice::WriteOnly);
    expectRestoredForGood(*process, unit, found);
    EXPECT_FALSE(f.ui.brakeOnePointButton->isChecked());
}

TEST_F(WindowTunewellTest, RunNeverOpensAUnitWhileTheWindowHoldsThem) {
    const QString gt = profile();
    startWindow();
    // tunewell has a simulated unit of its own, plugged in as it starts (an arrival, as any HID
    // device plugged in during a game is); its trace shows every frame that unit receives.
    const QString trace = folder_.filePath(QStringLiteral("trace"));
    const Outcome outcome = finish(*startTunewell({"run", gt, "--", TUNEWELL_PROGRAM, "list"},
                                                  {{QStringLiteral("TUNEWELL_SIMULATE"), QStringLiteral("1")},
                                                   {QStringLiteral("TUNEWELL_SIMULATE_TRACE"), trace}}));
    ASSERT_EQ(outcome.exitCode, kExitSuccess) << outcome.err.toStdString();
    EXPECT_EQ(outcome.out, QStringLiteral("1  SN: 01A2  Version: 23  Build date: 2019/3/7\n"))
        << "the command asked the window";
    QFile frames(trace);
    const QByteArray lines = frames.open(QIODevice::ReadOnly) ? frames.readAll() : QByteArray();
    EXPECT_FALSE(lines.contains(" recv ")) << "tunewell opened a unit behind the window's back:\n"
                                           << lines.toStdString();
}

TEST_F(WindowTunewellTest, NestedRunsKeepTheOuterProfileUntilTheOuterRunRestores) {
    const QString gt = profile();
    const QString rally = otherProfile();
    startWindow();
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    const UnitState found = stateOf(unit);
    const auto hasOuterProfile = [&] {
        return unit.unitChannel(kBrake).CalcType == OnePoint && unit.unitChannel(kBrake).OnePointValue == 507;
    };
    const QString started = folder_.filePath(QStringLiteral("started"));
    const QString release = folder_.filePath(QStringLiteral("release"));
    // The outer game starts an inner run, which restores when it ends; the outer game goes on.
    const auto process = startTunewell(
        {"run", gt, "--", "sh", "-c",
         "\"$0\" run \"$1\" -- true && touch \"$2\"; while [ ! -e \"$3\" ]; do sleep 0.01; done",
         TUNEWELL_PROGRAM, rally, started, release});
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(started); }, 20s)) << "the inner run did not end";
    mark(unit);

    replug(unit);
    EXPECT_TRUE(pumpUntil([&] { return hasOuterProfile(); }))
        << "the inner run's restore ended the outer run's profile";
    QFile(release).open(QIODevice::WriteOnly);
    expectRestoredForGood(*process, unit, found);
}

TEST_F(WindowTunewellTest, ListComesFromTheWindowAndWatchAndFirmwareRefuse) {
    startWindow();
    const Outcome list = tunewell({"list"});
    EXPECT_EQ(list.exitCode, kExitSuccess) << list.err.toStdString();
    EXPECT_EQ(list.out, QStringLiteral("1  SN: 01A2  Version: 23  Build date: 2019/3/7\n"));
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    for (const QStringList& arguments :
         {QStringList{"watch"}, QStringList{"firmware", "--yes", "update.bin"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const size_t before = mark(unit);
        const Outcome refused = tunewell(arguments);
        EXPECT_EQ(refused.exitCode, kExitWindowOpen);
        EXPECT_TRUE(refused.err.startsWith(QStringLiteral("tunewell: The Quorvane Tunewell window is open")))
            << refused.err.toStdString();
        EXPECT_TRUE(framesSince(unit, before).empty());
    }
}

// A desktop's own shortcut runs `tunewell step`: the window steps the parameter as its hotkey does,
// with the sound, and sends the unit the new value; while the hotkey dialog holds the bindings at
// rest it refuses with the reason and nothing changes.
TEST_F(WindowTunewellTest, StepGoesThroughTheWindowAsTheParametersHotkeyDoes) {
    MainForm& form = startWindow();
    int sounds = 0;
    form.playSwitchSound = [&] { ++sounds; };
    form.adjustableParameters().setPlaySound(MAXBRAKEFORCE, true);
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    ASSERT_DOUBLE_EQ(form.ui.brakeMaxForce->value(), 100.0);

    const Outcome stepped = tunewell({"step", "brake.maximum-brake-force", "down"});
    EXPECT_EQ(stepped.exitCode, kExitSuccess) << stepped.err.toStdString();
    EXPECT_DOUBLE_EQ(form.ui.brakeMaxForce->value(), 99.0);
    EXPECT_TRUE(pumpUntil([&] { return unit.unitChannel(kBrake).DeadZoneMax == 100; }))
        << "the unit did not get the step";
    EXPECT_EQ(sounds, 1);

    form.adjustableParameters().setNotifyActive(false);  // as while the hotkey dialog is open
    const size_t before = mark(unit);
    const Outcome refused = tunewell({"step", "brake.maximum-brake-force", "down"});
    EXPECT_EQ(refused.exitCode, kExitUnitError);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("The hotkey dialog is open")))
        << refused.err.toStdString();
    EXPECT_DOUBLE_EQ(form.ui.brakeMaxForce->value(), 99.0);
    EXPECT_TRUE(framesSince(unit, before).empty());
    EXPECT_EQ(sounds, 1);
}

// While the window is open it is the watcher: a linked game gets its profile through the window,
// the settings come back when the game ends or the window closes, and a tunewell auto stays out.
TEST_F(WindowTunewellTest, TheOpenWindowSwitchesTheProfilesOfGamesItself) {
    MainForm& f = startWindow();
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    const UnitState found = stateOf(unit);
    const auto watch = gameWatch();
    watch->start();
    ASSERT_TRUE(watch->watching()) << actionLog().constData();

    const auto game = startGame();
    EXPECT_TRUE(pumpUntil([&] { return hasProfile(unit); }, kWatchBound))
        << "the game did not get its profile";
    EXPECT_TRUE(f.ui.brakeOnePointButton->isChecked()) << "the editors show the profile";
    const Outcome second = tunewell({"auto"});
    EXPECT_EQ(second.exitCode, kExitWindowOpen);
    EXPECT_TRUE(second.err.contains(
        QStringLiteral("Another tunewell auto, or the window, already switches the profiles of games.")))
        << second.err.toStdString();

    game->kill();
    ASSERT_TRUE(game->waitForFinished());
    EXPECT_TRUE(pumpUntil([&] { return !hasProfile(unit); }, kWatchBound))
        << "the settings were not put back";
    mark(unit);
    expectSameState(stateOf(unit), found);

    // Closed while a game runs, the window puts back what it found before it lets go of the unit.
    const auto next = startGame();
    ASSERT_TRUE(pumpUntil([&] { return hasProfile(unit); }, kWatchBound))
        << "the next game did not get its profile";
    watch->stop();
    mark(unit);
    expectSameState(stateOf(unit), found);
    EXPECT_FALSE(f.ui.brakeOnePointButton->isChecked());
    next->kill();
    next->waitForFinished();
}

// A tunewell auto that watched before the window opened goes on watching, through the window; the
// window takes over once it has ended.
TEST_F(WindowTunewellTest, TheWindowLeavesGamesToATunewellAutoWatchingAndTakesOverAfterIt) {
    startWindow();
    SimulatedUnit& unit = *environment.simulatedUnits.front();
    const auto watch = gameWatch();
    const auto autoWatcher = startTunewell(
        {"auto"}, {{QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config"))},
                   {QStringLiteral("XDG_STATE_HOME"), folder_.filePath(QStringLiteral("state"))}});
    const QString autoLog = folder_.filePath(QStringLiteral("state/quorvane-tunewell/tunewell.log"));
    ASSERT_TRUE(pumpUntil(
        [&] {
            QFile log(autoLog);
            return log.open(QIODevice::ReadOnly) && log.readAll().contains("watching for linked games");
        },
        20s))
        << "tunewell auto did not start watching";
    watch->start();
    EXPECT_FALSE(watch->watching());
    EXPECT_TRUE(actionLog().contains("the window leaves them to it")) << actionLog().constData();

    autoWatcher->terminate();
    EXPECT_EQ(finish(*autoWatcher).exitCode, kExitSuccess);
    EXPECT_TRUE(pumpUntil([&] { return watch->watching(); }, 5s)) << "the window did not take over";
    const auto game = startGame();
    EXPECT_TRUE(pumpUntil([&] { return hasProfile(unit); }, kWatchBound))
        << "the game did not get its profile";
    game->kill();
    game->waitForFinished();
    EXPECT_TRUE(pumpUntil([&] { return !hasProfile(unit); }, kWatchBound));
    watch->stop();
}

}  // namespace
