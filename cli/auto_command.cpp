#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include "exit_codes.h"
#include "game_watcher.h"
#include "private_folder.h"
#include "profile_switch.h"
#include "signal_pipe.h"
#include "tunewell.h"

namespace {

// As run does: a game waits for nobody.
constexpr std::chrono::milliseconds kSwitchBound{800};

// The watcher's switches, made as run makes them, with the same state: a run and the watcher
// on one unit restore what the first of them found.
class UnitProfileSwitcher : public ProfileSwitcher {
public:
    explicit UnitProfileSwitcher(CommandEnvironment& environment) : environment_(environment) {}

    bool switchTo(const QString& profile) override {
        int exitCode = kExitSuccess;
        if (const auto serial = environment_.chooseUnit(exitCode)) {
            profile_ = std::make_unique<ProfileSwitch>(environment_, *serial,
                                                       QFile::encodeName(profile).toStdString(), "auto");
            if (!profile_->begin(ProfileSwitch::Clock::now() + kSwitchBound)) {
                profile_.reset();
            }
        }
        environment_.link().release();
        return profile_ != nullptr;
    }

    void putBack() override {
        if (profile_) {
            profile_->end();
            profile_.reset();
        }
        environment_.link().release();
    }

    // A watcher killed while a profile was on left the unit's settings kept: they go back now.
    void putBackAfterKilledWatcher() {
        int exitCode = kExitSuccess;
        if (const auto serial = environment_.chooseUnit(exitCode)) {
            ProfileSwitch(environment_, *serial, {}, "auto").putBackAfterKilledRun();
        }
        environment_.link().release();
    }

private:
    CommandEnvironment& environment_;
    std::unique_ptr<ProfileSwitch> profile_;
};

// Only one watcher switches profiles: the lock is held for the watcher's life. -1 when another
// holds it or there is no private folder for it.
int takeWatcherLock(const QString& runDirectory) {
    QString error;
    const auto folder = runDirectory.isEmpty()
                            ? std::nullopt
                            : PrivateFolder::open(runDirectory, PrivateFolder::Missing::Make, error);
    const int descriptor = folder ? folder->openFile(QStringLiteral("auto.lock"), O_RDWR | O_CREAT) : -1;
    if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

int autoCommand(CommandEnvironment& environment) {
    TerminalMessages& messages = environment.messages;
    messages.alsoLog = [&environment](const std::string& text) { environment.actionLog.write("auto", text); };
    const int lock = takeWatcherLock(environment.context.runDirectory);
    if (lock < 0) {
        messages.note(environment.context.runDirectory.isEmpty()
                          ? "Games are not watched: there is no private runtime folder to keep the unit's "
                            "settings in."
                          : "Another tunewell auto, or the window, already switches the profiles of games.");
        return kExitWindowOpen;
    }
    ProfileLibrary library(environment.context.profileFolder);
    QString error;
    if (!library.open(error)) {
        messages.note("The profile library " + QFile::encodeName(library.folder()).toStdString() +
                      " cannot be used: " + QFile::encodeName(error).toStdString());
        close(lock);
        return kExitFileRefused;
    }
    UnitProfileSwitcher switcher(environment);
    switcher.putBackAfterKilledWatcher();
    ProcessScanner scanner;
    NoNotifier silent;
    GameWatcher watcher(library, scanner, switcher, environment.actionLog,
                        environment.context.notifier ? *environment.context.notifier : silent);
    environment.actionLog.write("auto", "watching for linked games");

    QEventLoop loop;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&watcher] { watcher.scanOnce(); });
    SignalPipe stopSignals([&loop](int, bool) { loop.quit(); });
    timer.start(GameWatcher::kScanInterval);
    watcher.scanOnce();
    loop.exec();
    watcher.stop();
    environment.actionLog.write("auto", "stopped");
    close(lock);
    return kExitSuccess;
}
