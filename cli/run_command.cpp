#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <cerrno>

#include "action_log.h"
#include "child_process.h"
#include "exit_codes.h"
#include "game_match.h"
#include "profile_switch.h"
#include "settings_file.h"
#include "signal_pipe.h"
#include "subreaper.h"
#include "tunewell.h"
#include "window_unit_link.h"

namespace {

using Clock = std::chrono::steady_clock;

// The game starts within a second whatever the window, the lock or the state files do; what
// could not be done by then is said, and the game runs all the same.
constexpr std::chrono::milliseconds kPreparationBound{800};
}  // namespace

std::string linkedProfile(const QString& profileFolder, const std::vector<std::string>& command) {
    ProfileLibrary library(profileFolder);
    QString error;
    if (profileFolder.isEmpty() || !library.open(error)) {
        return {};
    }
    const auto link = findGameLink(library.links(), {steamAppIdFromEnvironment(), command, {}});
    return link ? QFile::encodeName(library.profilePath(link->profile)).toStdString() : std::string();
}

int runCommand(CommandEnvironment& environment) {
    const CommandLine& line = environment.line;
    TerminalMessages& messages = environment.messages;
    messages.alsoLog = [&environment](const std::string& text) { environment.actionLog.write("run", text); };
    const Clock::time_point deadline = Clock::now() + kPreparationBound;

    // Before the command starts, so that whatever it leaves behind comes back here.
    Subreaper subreaper;
    ChildProcess child;
    int pendingSignal = 0;
    // A signal from the terminal reached the command already, as it is in the same group.
    SignalPipe signalPipe([&](int signal, bool fromTerminal) {
        if (!child.running()) {
            pendingSignal = signal;
            // Asked to end while only what the command left behind runs: the settings go back now.
            subreaper.stopWaiting();
        } else if (!fromTerminal) {
            child.sendSignal(signal);
        }
    });

    if (WindowUnitLink* window = environment.windowLink()) {
        window->setDeadline(deadline);
    }
    std::unique_ptr<ProfileSwitch> profile;
    if (line.file.empty()) {
        const std::string appId = steamAppIdFromEnvironment();
        messages.note("No profile is linked to " + (appId.empty() ? "this game" : "Steam app " + appId) +
                      "; it runs with the unit's settings as they are.");
    } else if (!environment.checkSettingsFile()) {
        messages.note("The profile was refused; the command runs with the unit's settings as they are.");
    } else {
        int exitCode = kExitSuccess;
        if (const auto serial = environment.chooseUnit(exitCode)) {
            profile = std::make_unique<ProfileSwitch>(environment, *serial, line.file, "run");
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
    if (!profile && !line.file.empty() && environment.context.notifier) {
        environment.context.notifier->notify("Pedal profile not applied",
                                             "The game runs with the unit's settings as they are; " +
                                                 environment.actionLog.filePath() + " says why.");
    }

    int status = 128 + pendingSignal;
    if (pendingSignal == 0) {
        std::string error;
        if (child.start(line.commandArguments, error)) {
            QEventLoop loop;
            child.ended = [&loop] { loop.quit(); };
            environment.actionLog.write("run", "started " + line.commandArguments.front() +
                                                   (line.file.empty() ? "" : " with " + line.file));
            if (environment.context.commandStarted) {
                environment.context.commandStarted();
            }
            if (child.running()) {
                loop.exec();
            }
            status = child.exitStatus();
            if (!subreaper.reapEnded()) {
                environment.actionLog.write("run", line.commandArguments.front() +
                                                       " ended; waiting for the processes it left behind");
                subreaper.waitForAll();
            }
            environment.actionLog.write(
                "run", line.commandArguments.front() + " ended with status " + std::to_string(status));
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
