#include <unistd.h>

#include <QEventLoop>
#include <QFile>

#include "child_process.h"
#include "exit_codes.h"
#include "run_registry.h"
#include "settings_file.h"
#include "signal_pipe.h"
#include "tunewell.h"

namespace {

// Switches one unit to a profile for as long as a command runs and back after it. Nothing it
// meets may keep the command from running: every failure is a warning.
class ProfileSwitch {
public:
    ProfileSwitch(CommandEnvironment& environment, uint32_t serial)
        : environment_(environment), serial_(serial), registry_(environment.context.runDirectory, serial) {}

    // Keeps what the unit has now (or what the first active run found) and applies the profile.
    bool begin() {
        if (!registry_.lock()) {
            // Without a private runtime folder there is no folder to name; that was said already.
            const QString& folder = environment_.context.runDirectory;
            warn("cannot keep the unit's settings" + (folder.isEmpty() ? "" : " in " + folder.toStdString()));
            return false;
        }
        if (registry_.liveRuns().empty()) {
            registry_.clear();
            UnitSettings found{Channel(0), Channel(1), Channel(2)};
            if (!environment_.link().readSettings(serial_, found) ||
                !saveKorvixSettings(registry_.originalSettingsPath(), found[kClutch], found[kBrake],
                                    found[kThrottle], environment_.messages)) {
                registry_.unlock();
                return false;
            }
        }
        registry_.addRun(getpid());
        applyProfile();
        registry_.unlock();
        return true;
    }

    bool applyProfile() {
        return environment_.link().applyProfile(
            serial_, QFile::decodeName(QByteArray::fromStdString(environment_.line.file)),
            environment_.line.only);
    }

    // Puts back what the first active run found; the last run to end forgets it.
    void end() {
        if (!registry_.lock()) {
            return;
        }
        registry_.removeRun(getpid());
        const auto restore = [this] { return applyFile(registry_.originalSettingsPath(), LoadSelection{}); };
        // A window closed while the command ran leaves the unit to be put back from here.
        if (!restore() && !(environment_.windowClosed() && restore())) {
            warn("the unit's settings could not be restored");
        }
        if (registry_.liveRuns().empty()) {
            registry_.clear();
        }
        registry_.unlock();
    }

private:
    bool applyFile(const QString& path, const LoadSelection& selection) {
        return environment_.link().applySettingsFile(serial_, path, selection, false);
    }

    void warn(const std::string& text) {
        environment_.messages.note(text + "; the command runs all the same.");
    }

    CommandEnvironment& environment_;
    const uint32_t serial_;
    RunRegistry registry_;
};

}  // namespace

int runCommand(CommandEnvironment& environment) {
    const CommandLine& line = environment.line;
    TerminalMessages& messages = environment.messages;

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

    std::unique_ptr<ProfileSwitch> profile;
    UnitSettings checked{Channel(0), Channel(1), Channel(2)};
    if (!environment.loadSettingsFile(line.file, checked, LoadSelection{})) {
        messages.note("The profile was refused; the command runs with the unit's settings as they are.");
    } else {
        int exitCode = kExitSuccess;
        if (const auto serial = environment.chooseUnit(exitCode)) {
            profile = std::make_unique<ProfileSwitch>(environment, *serial);
            if (!profile->begin()) {
                profile.reset();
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
            status = kExitCommandNotFound;
        }
    }
    environment.link().setUnitArrived({});
    if (profile) {
        profile->end();
    }
    return status;
}
