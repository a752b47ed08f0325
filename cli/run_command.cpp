#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "child_process.h"
#include "exit_codes.h"
#include "run_registry.h"
#include "settings_file.h"
#include "signal_pipe.h"
#include "tunewell.h"
#include "window_unit_link.h"

namespace {

using Clock = std::chrono::steady_clock;

// The game starts within a second whatever the window, the lock or the state files do; what
// could not be done by then is said, and the game runs all the same.
constexpr std::chrono::milliseconds kPreparationBound{800};
// The restore after the game may wait longer for another run's lock: nobody waits to play.
constexpr std::chrono::seconds kRestoreLockBound{10};

// Switches one unit to a profile for as long as a command runs and back after it. Nothing it
// meets may keep the command from running: every failure is a warning.
class ProfileSwitch {
public:
    ProfileSwitch(CommandEnvironment& environment, uint32_t serial)
        : environment_(environment), serial_(serial), registry_(environment.context.runDirectory, serial) {}

    // Keeps what the unit has now (or what the first active run found) and applies the profile,
    // by the deadline. False when nothing was switched; the reason was told.
    bool begin(Clock::time_point deadline) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (!registry_.lock(std::max(left, std::chrono::milliseconds(0)))) {
            if (registry_.lockHeld()) {
                note("Another tunewell run on this unit did not let go of its state in time.");
            } else if (!environment_.context.runDirectory.isEmpty()) {
                // Without a private runtime folder there is no folder to name; that was said already.
                note("The unit's settings cannot be kept in " + directory() + ".");
            }
            return false;
        }
        if (registry_.liveRuns().empty() && !keepSettingsFound()) {
            registry_.unlock();
            return false;
        }
        registry_.addRun(getpid());
        // Registered even when the profile did not go out: a window that answers late may still
        // apply it, and the restore puts back what was found either way.
        if (!applyProfile()) {
            note("The profile was not applied; the command runs with the unit's settings as they are.");
        }
        registry_.unlock();
        return true;
    }

    bool applyProfile() {
        return environment_.link().applyProfile(
            serial_, QFile::decodeName(QByteArray::fromStdString(environment_.line.file)),
            environment_.line.only, getpid());
    }

    // Puts back what the first active run found; the last run to end forgets it.
    void end() {
        if (!registry_.lock(kRestoreLockBound)) {
            note(
                "The unit's settings were not restored: another tunewell run on this unit did not let go of "
                "its state. The next run puts them back.");
            return;
        }
        registry_.removeRun(getpid());
        // The last run's restore ends every profile kept for the unit, a killed run's too; a
        // run nested in another's command ends its own only.
        const qint64 run = registry_.liveRuns().empty() ? 0 : getpid();
        // A window closed while the command ran leaves the unit to be put back from here.
        environment_.windowClosed();
        const QString kept = registry_.openOriginalSettings();
        const auto restore = [this, &kept, run] {
            return !kept.isEmpty() && environment_.link().restoreSettings(serial_, kept, run);
        };
        const bool restored = restore() || (environment_.windowClosed() && restore());
        if (!restored) {
            note("The unit's settings could not be restored; the next run puts them back.");
        }
        // Kept when not restored: the next run finds them as a killed run's.
        if (registry_.liveRuns().empty() && restored) {
            registry_.clear();
        }
        registry_.unlock();
    }

private:
    // The first run keeps the unit's settings. Kept settings with no run alive are what a run
    // that was killed found: they go back to the unit first, and stay what is restored.
    bool keepSettingsFound() {
        const std::string keptName = QFile::encodeName(registry_.originalSettingsPath()).toStdString();
        if (registry_.hasOriginalSettings()) {
            // Read only as a plain file of the state folder: a symlink there is not followed.
            const QString kept = registry_.openOriginalSettings();
            UnitSettings checked{Channel(0), Channel(1), Channel(2)};
            if (!kept.isEmpty() && environment_.loadSettingsFile(QFile::encodeName(kept).toStdString(),
                                                                 checked, LoadSelection{})) {
                note(
                    "A run on this unit ended without putting back the settings it found (it was killed); "
                    "they are put back first.");
                return environment_.link().restoreSettings(serial_, kept, 0);
            }
            note("The settings a killed run kept in " + keptName +
                 " were refused; the unit's settings as they are now are kept instead.");
        }
        UnitSettings found{Channel(0), Channel(1), Channel(2)};
        if (!environment_.link().readSettings(serial_, found)) {
            return false;
        }
        if (!registry_.keepOriginalSettings(
                korvixSettingsBytes(found[kClutch], found[kBrake], found[kThrottle]))) {
            note(keptName + " could not be written: " + std::strerror(errno) + ".");
            return false;
        }
        return true;
    }

    std::string directory() const {
        return QFile::encodeName(environment_.context.runDirectory).toStdString();
    }
    void note(const std::string& text) { environment_.messages.note(text); }

    CommandEnvironment& environment_;
    const uint32_t serial_;
    RunRegistry registry_;
};

}  // namespace

int runCommand(CommandEnvironment& environment) {
    const CommandLine& line = environment.line;
    TerminalMessages& messages = environment.messages;
    const Clock::time_point deadline = Clock::now() + kPreparationBound;

    ChildProcess child;
    int pendingSignal = 0;
    // A signal from the terminal reached the command already, as it is in the same group.
    SignalPipe signalPipe([&](int signal, bool fromTerminal) {
        if (!child.running()) {
            pendingSignal = signal;
        } else if (!fromTerminal) {
            child.sendSignal(signal);
        }
    });

    if (WindowUnitLink* window = environment.windowLink()) {
        window->setDeadline(deadline);
    }
    std::unique_ptr<ProfileSwitch> profile;
    if (!environment.checkSettingsFile()) {
        messages.note("The profile was refused; the command runs with the unit's settings as they are.");
    } else {
        int exitCode = kExitSuccess;
        if (const auto serial = environment.chooseUnit(exitCode)) {
            profile = std::make_unique<ProfileSwitch>(environment, *serial);
            if (!profile->begin(deadline)) {
                profile.reset();
                messages.note("The command runs with no settings switched.");
            }
            // A unit that comes back from being unplugged has forgotten the profile.
            environment.link().setUnitArrived([&, serial = *serial](uint32_t arrived) {
                if (arrived == serial && profile && child.running()) {
                    profile->applyProfile();
                }
                environment.link().release();
            });
        } else {
            messages.note("The command runs with no settings switched.");
        }
    }
    environment.link().release();
    if (WindowUnitLink* window = environment.windowLink()) {
        window->setDeadline(std::nullopt);
    }

    int status = 128 + pendingSignal;
    if (pendingSignal == 0) {
        std::string error;
        if (child.start(line.commandArguments, error)) {
            QEventLoop loop;
            child.ended = [&loop] { loop.quit(); };
            if (environment.context.commandStarted) {
                environment.context.commandStarted();
            }
            if (child.running()) {
                loop.exec();
            }
            status = child.exitStatus();
        } else {
            messages.note("cannot run " + line.commandArguments.front() + ": " + error);
            // As shells do: 127 when there is no such command, 126 when it is there but cannot run.
            status = child.startError() == ENOENT ? kExitCommandNotFound : kExitCommandNotExecutable;
        }
    }
    environment.link().setUnitArrived({});
    if (profile) {
        profile->end();
    }
    return status;
}
