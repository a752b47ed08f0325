#pragma once

#include <QString>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "action_log.h"
#include "command_line.h"
#include "hid_backend.h"
#include "notifier.h"
#include "terminal_messages.h"
#include "unit_link.h"

class DirectUnitLink;
class FocusedAppReader;
class RemoteHandler;
class WindowUnitLink;

// Where a tunewell command runs: the units' backend, its streams and the folder `run` keeps its
// state in. Tests run commands in the same process against simulated units.
struct TunewellContext {
    std::shared_ptr<HidBackend> backend;
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    std::FILE* in = stdin;
    QString runDirectory;
    // The profile library and the action log's folder; empty: no library, no log.
    QString profileFolder;
    QString logFolder;
    // Desktop notifications of switches and failures; none when null.
    Notifier* notifier = nullptr;
    // Names the game in front inside gamescope, for the watcher; none: the processes are scanned.
    FocusedAppReader* focusedApp = nullptr;
    // The window's local socket; while a window answers there, the settings commands go through
    // it. Empty: the units are always opened here.
    QString windowSocket;
    // The window itself when the command runs inside it (its game watcher): asked directly.
    RemoteHandler* window = nullptr;
    // Called once a command's units are found, with the run's command started; tests plug and
    // unplug units from here.
    std::function<void()> commandStarted;
};

// Runs one command line (without the program name); returns the exit code.
int runTunewell(const std::vector<std::string>& arguments, TunewellContext& context);

// What every command shares: the messages, the link to the units and the choice of unit.
class CommandEnvironment {
public:
    CommandEnvironment(TunewellContext& context, const CommandLine& line);
    ~CommandEnvironment();

    // The unit the command acts on: the one asked for with --unit, or the only one. Otherwise
    // tells why not and returns nullopt with `exitCode` set.
    std::optional<uint32_t> chooseUnit(int& exitCode);
    // Says that no unit was found, or that one was found but may not be opened and what to do;
    // returns the exit code. Nothing more is said when the window stopped answering.
    int tellNoUnit();

    // The chosen unit, opened here: watching and firmware updates need the unit itself. nullptr
    // with `exitCode` set when there is none, or when the window holds the units.
    std::shared_ptr<HidDevice> openChosenUnit(int& exitCode);

    // Loads the file's settings, those --only takes, over `settings`; false (the file's message
    // told) when the file was refused.
    bool loadSettingsFile(const std::string& path, UnitSettings& settings, const LoadSelection& selection);
    // Checks the command line's file whole before anything is sent, and says which of the values
    // --only takes are out of range and so changed; false (the file's message told) when refused.
    bool checkSettingsFile();

    // Writes the settings as "Save settings to file" does, replacing the file only once the new
    // one is complete; false, with the file named, when it could not be written.
    bool saveSettingsFile(const QString& path, const UnitSettings& settings);

    // When the window that held the units has stopped answering: asks a window started since,
    // or else opens the units here from now on. False when the link stays as it was.
    bool windowClosed();

    TunewellContext& context;
    const CommandLine& line;
    TerminalMessages messages;
    ActionLog actionLog;
    UnitLink& link() { return *link_; }
    // The units opened here; made only when needed, so that while the window holds the units
    // nothing here opens one, not even on a unit's arrival.
    DirectUnitLink& directLink();
    // The window's link while the window holds the units; nullptr otherwise.
    WindowUnitLink* windowLink();

private:
    std::unique_ptr<DirectUnitLink> direct_;
    std::unique_ptr<WindowUnitLink> window_;
    UnitLink* link_;
};

int runCommand(CommandEnvironment& environment);
// The path of the profile linked to the game `command` starts, by the Steam app id in the
// environment or an executable in the command; empty when none is.
std::string linkedProfile(const QString& profileFolder, const std::vector<std::string>& command);
int firmwareCommand(CommandEnvironment& environment);
int watchCommand(CommandEnvironment& environment);
int autoCommand(CommandEnvironment& environment);
// game add|list|remove: needs no unit.
int gameCommand(TunewellContext& context, const CommandLine& line);
