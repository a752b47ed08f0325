/*
 * Lets one profile-switching watcher at a time run: an exclusive flock on auto.lock in the private
 * runtime folder marks the owner and is held until stop. A QTimer on the event loop drives
 * GameWatcher scans. UnitProfileSwitcher turns the watcher's switch and put-back requests into
 * ProfileSwitch begin and end calls on the unit the environment chooses. start must succeed before
 * the timer can fire, because the timeout handler uses watcher_ without checking it. stop halts
 * the timer and the watcher before it lets go of the lock.
 */
#include "auto_watch.h"

#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>
#include <QFile>

#include "exit_codes.h"
#include "private_folder.h"
#include "profile_switch.h"

namespace {

// As run does: a game waits for nobody.
constexpr std::chrono::milliseconds kSwitchBound{800};

// Only one watcher switches profiles: the lock is held for the watcher's life. -1 when another
// holds it or there is no private folder for it.
int takeWatcherLock(const QString& runDirectory) {
    QString error;
    // An empty run directory gives no folder and so no descriptor; start reports that case as
    // NoRunFolder, not as another watcher.
    const auto folder = runDirectory.isEmpty()
                            ? std::nullopt
                            : PrivateFolder::open(runDirectory, PrivateFolder::Missing::Make, error);
    const int descriptor = folder ? folder->openFile(QStringLiteral("auto.lock"), O_RDWR | O_CREAT) : -1;
    // LOCK_NB makes a lock already held elsewhere fail at once instead of blocking. On success the
    // descriptor stays open, because closing it drops the lock.
    if (descriptor >= 0 && flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

// The watcher's switches, made as run makes them, with the same state: a run and the watcher
// on one unit restore what the first of them found.
class UnitProfileSwitcher : public ProfileSwitcher {
public:
    UnitProfileSwitcher(CommandEnvironment& environment, const char* actor)
        : environment_(environment), actor_(actor) {}

    bool switchTo(const QString& profile) override {
        int exitCode = kExitSuccess;
        if (const auto serial = environment_.chooseUnit(exitCode)) {
            profile_ = std::make_unique<ProfileSwitch>(environment_, *serial,
                                                       QFile::encodeName(profile).toStdString(), actor_);
            // A switch that cannot begin before the bound is dropped, so the return value tells
            // the watcher whether a profile is now on.
            if (!profile_->begin(ProfileSwitch::Clock::now() + kSwitchBound)) {
                profile_.reset();
            }
        }
        // The link is released after every attempt, whether it succeeded or not, so it is held
        // only while switching.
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
            // No profile name is given: this ProfileSwitch only restores what a killed run or
            // watcher left on the unit.
            ProfileSwitch(environment_, *serial, {}, actor_).putBackAfterKilledRun();
        }
        environment_.link().release();
    }

private:
    CommandEnvironment& environment_;
    const char* actor_;
    std::unique_ptr<ProfileSwitch> profile_;
};

AutoWatch::AutoWatch(CommandEnvironment& environment, const char* actor)
    : environment_(environment), actor_(actor) {
    // The timer is started only in start, after watcher_ exists.
    QObject::connect(&timer_, &QTimer::timeout, [this] { watcher_->scanOnce(); });
}

AutoWatch::~AutoWatch() {
    stop();
}

AutoWatch::Start AutoWatch::start() {
    TerminalMessages& messages = environment_.messages;
    const QString& runDirectory = environment_.context.runDirectory;
    lock_ = takeWatcherLock(runDirectory);
    if (lock_ < 0 && runDirectory.isEmpty()) {
        messages.note(
            "Games are not watched: there is no private runtime folder to keep the unit's settings in.");
        return Start::NoRunFolder;
    }
    if (lock_ < 0) {
        return Start::AnotherWatches;
    }
    library_ = std::make_unique<ProfileLibrary>(environment_.context.profileFolder);
    QString error;
    if (!library_->open(error)) {
        messages.note("The profile library " + QFile::encodeName(library_->folder()).toStdString() +
                      " cannot be used: " + QFile::encodeName(error).toStdString());
        // Closing the descriptor releases the lock, so a refused library leaves nothing held.
        close(std::exchange(lock_, -1));
        return Start::NoLibrary;
    }
    switcher_ = std::make_unique<UnitProfileSwitcher>(environment_, actor_);
    // Runs before any scan, so settings a killed watcher left on are back before a game's profile
    // can be applied over them.
    switcher_->putBackAfterKilledWatcher();
    RunningGames* games = &scanner_;
    // With a focused-app reader, FocusedAppGames wraps the scanner and is the source the watcher
    // asks. Otherwise the scanner alone reports running games.
    if (FocusedAppReader* focus = environment_.context.focusedApp) {
        focusedOrScanned_ = std::make_unique<FocusedAppGames>(*focus, scanner_);
        games = focusedOrScanned_.get();
    }
    watcher_ = std::make_unique<GameWatcher>(
        *library_, *games, *switcher_, environment_.actionLog,
        environment_.context.notifier ? *environment_.context.notifier : silent_, actor_);
    environment_.actionLog.write(actor_, "watching for linked games");
    timer_.start(GameWatcher::kScanInterval);
    // Scans at once, so a game already running is seen without waiting a full interval.
    watcher_->scanOnce();
    return Start::Watching;
}

void AutoWatch::stop() {
    if (!watching()) {
        return;
    }
    timer_.stop();
    // The watcher is stopped while the lock is still held, so no other watcher can start before
    // the settings are put back.
    watcher_->stop();
    environment_.actionLog.write(actor_, "stopped");
    close(std::exchange(lock_, -1));
}
