/*
 * Runs one tunewell command line. runTunewell parses the arguments and handles help, version and
 * game without any unit; for every other command it builds a CommandEnvironment and dispatches to
 * that command's function. The environment decides once whether the units are reached through a
 * running window's socket or opened here. It also offers the steps the commands share: choosing a
 * unit, explaining why none was found, opening a unit directly, and loading, checking and saving
 * settings files. The list, get, apply and step commands defined here return exit codes and report
 * through the environment's TerminalMessages.
 */
#include "tunewell.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>

#include "communication_pump.h"
#include "direct_unit_link.h"
#include "exit_codes.h"
#include "settings_file.h"
#include "settings_file_commands.h"
#include "unit_access.h"
#include "value_meaning.h"
#include "window_unit_link.h"

namespace {

using Command = CommandLine::Command;

// The units as `list` numbers them, one per line.
std::string unitListText(const std::vector<FirmwareIdentity>& units) {
    std::string text;
    int index = 0;
    for (const FirmwareIdentity& unit : units) {
        // Indices count from 1 to match --unit; two units give "\n  1  <serial>\n  2  <serial>".
        text += "\n  " + std::to_string(++index) + "  " + serialText(unit.serialNumber);
    }
    return text;
}

int listCommand(CommandEnvironment& environment) {
    const std::vector<FirmwareIdentity> units = environment.link().units();
    if (units.empty()) {
        return environment.tellNoUnit();
    }
    int index = 0;
    for (const FirmwareIdentity& unit : units) {
        // The firmware information text's lines, serial number first.
        const std::string info = terminalText(firmwareInfoText(unit));
        const size_t versionEnd = info.find('\n');
        const size_t dateEnd = info.rfind('\n');
        // The last line goes first, then the first line, then whatever lies between: "A\nB\nC"
        // prints as "C  A  B".
        const std::string text = info.substr(dateEnd + 1) + "  " + info.substr(0, versionEnd) + "  " +
                                 info.substr(versionEnd + 1, dateEnd - versionEnd - 1);
        std::fprintf(environment.context.out, "%d  %s\n", ++index, text.c_str());
    }
    return kExitSuccess;
}

// The chosen unit's settings; another exit code than success when there are none.
int readChosenSettings(CommandEnvironment& environment, uint32_t& serial, UnitSettings& settings) {
    int exitCode = kExitSuccess;
    const auto chosen = environment.chooseUnit(exitCode);
    if (!chosen) {
        // chooseUnit has already set the exit code and said why, so it is passed on unchanged.
        return exitCode;
    }
    serial = *chosen;
    // The serial is set even when the read fails; a failed read gives kExitUnitError.
    return environment.link().readSettings(serial, settings) ? kExitSuccess : kExitUnitError;
}

int getCommand(CommandEnvironment& environment) {
    uint32_t serial = 0;
    // The three channels are numbered 0 to 2 and indexed below by kClutch, kBrake and kThrottle.
    UnitSettings settings{Channel(0), Channel(1), Channel(2)};
    if (const int exitCode = readChosenSettings(environment, serial, settings); exitCode != kExitSuccess) {
        return exitCode;
    }
    // "-" is standard output, with the bytes the file would get.
    if (environment.line.file == "-") {
        const QByteArray bytes =
            korvixSettingsBytes(settings[kClutch], settings[kBrake], settings[kThrottle]);
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), environment.context.out);
        std::fflush(environment.context.out);
        return kExitSuccess;
    }
    // decodeName turns the command line's local-encoding bytes into a path; saveSettingsFile
    // reports a failed save, and here it becomes kExitFileRefused.
    return environment.saveSettingsFile(QFile::decodeName(QByteArray::fromStdString(environment.line.file)),
                                        settings)
               ? kExitSuccess
               : kExitFileRefused;
}

int applyCommand(CommandEnvironment& environment) {
    const CommandLine& line = environment.line;
    // The file is checked whole before any unit is asked anything.
    if (!environment.checkSettingsFile()) {
        return kExitFileRefused;
    }
    int exitCode = kExitSuccess;
    const auto serial = environment.chooseUnit(exitCode);
    if (!serial) {
        return exitCode;
    }
    // The link is given the path, the --only selection and the store flag, and reads the file
    // itself.
    return environment.link().applySettingsFile(
               *serial, QFile::decodeName(QByteArray::fromStdString(line.file)), line.only, line.store)
               ? kExitSuccess
               : kExitUnitError;
}

int stepCommand(CommandEnvironment& environment) {
    const CommandLine& line = environment.line;
    if (line.list) {
        // --list prints the names and needs neither a window nor a unit.
        for (const QString& name : stepParameterNames()) {
            std::fprintf(environment.context.out, "%s\n", qPrintable(name));
        }
        return kExitSuccess;
    }
    // Trimmed and lowercased before matching, so " Foo " matches "foo".
    const QString parameter = QString::fromStdString(line.parameter).trimmed().toLower();
    if (!stepParameterNames().contains(parameter)) {
        environment.messages.showMessage("Unknown parameter \"" + line.parameter +
                                         "\". The parameters are:\n  " +
                                         stepParameterNames().join(QStringLiteral("\n  ")).toStdString());
        return kExitUsage;
    }
    // Stepping works only through the window; when the units were opened here, the command ends
    // with kExitNoUnit.
    WindowUnitLink* window = environment.windowLink();
    if (!window) {
        environment.messages.showMessage(
            "`tunewell step` steps a parameter in the Quorvane Tunewell window, which is not running.");
        return kExitNoUnit;
    }
    return window->step(parameter, line.up) ? kExitSuccess : kExitUnitError;
}

}  // namespace

CommandEnvironment::CommandEnvironment(TunewellContext& context, const CommandLine& line)
    : context(context),
      line(line),
      messages(context.err, context.in),
      actionLog(context.logFolder),
      window_(context.window ? std::make_unique<WindowUnitLink>(*context.window, messages)
                             : std::make_unique<WindowUnitLink>(context.windowSocket, messages)) {
    // From here on, every question asked through messages during the command is answered yes when
    // --yes was given.
    messages.answerYes = line.yes;
    // The one place that decides who holds the units: while the window runs, it does, and
    // tunewell asks it rather than opening the units behind its back.
    link_ = window_->connect() ? static_cast<UnitLink*>(window_.get()) : &directLink();
}

CommandEnvironment::~CommandEnvironment() = default;

DirectUnitLink& CommandEnvironment::directLink() {
    if (!direct_) {
        direct_ = std::make_unique<DirectUnitLink>(*context.backend, messages);
    }
    return *direct_;
}

WindowUnitLink* CommandEnvironment::windowLink() {
    // Returns nullptr once windowClosed() has switched to the direct link, even though window_
    // still exists.
    return link_ == window_.get() ? window_.get() : nullptr;
}

std::optional<uint32_t> CommandEnvironment::chooseUnit(int& exitCode) {
    const std::vector<FirmwareIdentity> units = link().units();
    // The returned nullopt converts to an empty optional<uint32_t>, and every refusal here sets
    // kExitNoUnit.
    const auto tell = [&](const std::string& text) {
        messages.note(text);
        exitCode = kExitNoUnit;
        return std::nullopt;
    };
    if (units.empty()) {
        exitCode = tellNoUnit();
        return std::nullopt;
    }
    if (line.unitIndex) {
        // --unit indices start at 1: with two units, 0 or 3 is refused and the units are listed.
        if (*line.unitIndex < 1 || static_cast<size_t>(*line.unitIndex) > units.size()) {
            return tell("No unit " + std::to_string(*line.unitIndex) + ". The units:" + unitListText(units));
        }
        return units[static_cast<size_t>(*line.unitIndex - 1)].serialNumber;
    }
    if (line.unitSerial) {
        const bool found = std::any_of(units.begin(), units.end(), [&](const FirmwareIdentity& u) {
            return u.serialNumber == *line.unitSerial;
        });
        if (!found) {
            return tell("No unit with the serial number " + serialText(*line.unitSerial) +
                        ". The units:" + unitListText(units));
        }
        // A serial given on the command line is used only when it is among the connected units.
        return line.unitSerial;
    }
    // With neither an index nor a serial, more than one unit is refused rather than guessed.
    if (units.size() > 1) {
        return tell("Several units are connected; choose one with --unit and its index or serial number:" +
                    unitListText(units));
    }
    return units.front().serialNumber;
}

bool CommandEnvironment::windowClosed() {
    // Acts only while the window link is in use and the window has stopped answering. If a window
    // answers on reconnect, the link stays on the window but true is still returned.
    if (link_ != window_.get() || window_->answering()) {
        return false;
    }
    if (!window_->connect()) {
        messages.note("The Quorvane Tunewell window was closed; the unit is opened here.");
        link_ = &directLink();
    }
    return true;
}

int CommandEnvironment::tellNoUnit() {
    // A window that did not answer, or refused (busy), was told about; it says nothing about the units.
    if (windowLink() && (!window_->answering() || window_->lastRequestFailed())) {
        return kExitUnitError;
    }
    // A unit that is there but may not be opened is the usual reason: that is not "no unit", and
    // the remedy's command stands on a line of its own, so that it can be copied as it is.
    const std::vector<UnitOpenFailure> failures = link().openFailures();
    std::vector<std::string> remedy;
    for (const UnitOpenFailure& failure : failures) {
        if (const auto lines = permissionProblemLines(failure); !lines.empty()) {
            messages.note("A Korvix unit was found at " + failure.path +
                          ", but this user is not allowed to open it.");
            // The first of the problem lines is left out and the rest become the remedy; with
            // several such failures, the last one's lines replace the earlier ones.
            remedy.assign(lines.begin() + 1, lines.end());
        }
    }
    if (remedy.empty()) {
        messages.note("No Korvix unit found.");
    }
    for (const UnitOpenFailure& failure : failures) {
        if (!permissionRefused(failure)) {
            messages.note(openFailureDebugLine(failure));
        }
    }
    for (const std::string& line : remedy) {
        // The install command is printed bare, with blank lines around it, and bypasses note(), so
        // it gets no prefix and does not reach alsoLog; with no err stream it goes through note().
        if (line == kUdevRuleInstallCommand && context.err) {
            std::fprintf(context.err, "\n    %s\n\n", line.c_str());
        } else {
            messages.note(line);
        }
    }
    return kExitNoUnit;
}

std::shared_ptr<HidDevice> CommandEnvironment::openChosenUnit(int& exitCode) {
    if (link_ == window_.get()) {
        // Commands that need the device itself refuse with kExitWindowOpen while the window holds
        // the units.
        messages.note(
            "The Quorvane Tunewell window is open and holds the units; this command needs the "
            "unit itself. Close the window first, or use its own graphs and firmware update.");
        exitCode = kExitWindowOpen;
        return nullptr;
    }
    const auto serial = chooseUnit(exitCode);
    if (!serial) {
        return nullptr;
    }
    auto unit = directLink().unit(*serial);
    if (!unit) {
        exitCode = kExitUnitError;
    }
    return unit;
}

bool CommandEnvironment::saveSettingsFile(const QString& path, const UnitSettings& settings) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
    // write or a failed commit leaves the old file as it was.
    QSaveFile file(path);
    const QByteArray bytes = korvixSettingsBytes(settings[kClutch], settings[kBrake], settings[kThrottle]);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        messages.note(QFile::encodeName(path).toStdString() +
                      " could not be written: " + file.errorString().toStdString() + ".");
        return false;
    }
    return true;
}

bool CommandEnvironment::loadSettingsFile(const std::string& path, UnitSettings& settings,
                                          const LoadSelection& selection) {
    return ::loadSettingsFile(QFile::decodeName(QByteArray::fromStdString(path)), settings, selection,
                              messages);
}

bool CommandEnvironment::checkSettingsFile() {
    UnitSettings checked{Channel(0), Channel(1), Channel(2)};
    // The first pass loads with a default LoadSelection, so a refusal anywhere in the file is
    // caught. The second pass uses --only's selection and collects the clamped values among those
    // it takes.
    if (!loadSettingsFile(line.file, checked, LoadSelection{})) {
        return false;
    }
    std::vector<ClampedValue> clamped;
    ::loadSettingsFile(QFile::decodeName(QByteArray::fromStdString(line.file)), checked, line.only, messages,
                       &clamped);
    for (const ClampedValue& value : clamped) {
        // "QuorvaneConfig/Brake/MaxBrakeForce": the pedal and the value are what the user knows,
        // and what the value taken means in the window.
        const std::string name = value.element.substr(value.element.find('/') + 1);
        const std::string meaning = windowMeaning(name.substr(name.rfind('/') + 1), value.taken);
        messages.note(line.file + ": " + name + " " + std::to_string(value.given) +
                      " is out of range; it was changed to " + std::to_string(value.taken) +
                      (meaning.empty() ? "" : ", " + meaning) + ".");
    }
    return true;
}

bool loadSettingsFile(const QString& path, UnitSettings& settings, const LoadSelection& only,
                      MessageSink& messages, std::vector<ClampedValue>* clamped) {
    // The window's load, with the filter's choice made on the command line; nothing is sent
    // from here, the caller applies the settings once they are all loaded.
    FileMessages fileMessages(messages, QFile::encodeName(path).toStdString());
    // The first two callbacks do nothing here, and the third returns `only`, captured by reference
    // and so valid only during this call.
    SettingsFileCommands files({[](Channel&) {}, [] {}, [&only] { return only; }}, fileMessages);
    return files.loadSettingsFromFile(path, settings[kClutch], settings[kBrake], settings[kThrottle],
                                      clamped) == LoadResult::Loaded;
}

int runTunewell(const std::vector<std::string>& arguments, TunewellContext& context) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.commandLine) {
        // A parse error goes straight to err with the prefix and ends with kExitUsage before any
        // environment is made.
        std::fprintf(context.err, "tunewell: %s\n", parsed.error.c_str());
        return kExitUsage;
    }
    const CommandLine& line = *parsed.commandLine;
    switch (line.command) {
        case Command::Help:
            std::fputs(helpText().c_str(), context.out);
            return kExitSuccess;
        case Command::Version:
            std::fprintf(context.out, "tunewell %s\n", TUNEWELL_VERSION);
            return kExitSuccess;
        // game runs before the environment is made, so it neither connects to a window nor opens a
        // unit.
        case Command::Game:
            return gameCommand(context, line);
        default:
            break;
    }
    CommandLine resolved = line;
    if (line.command == Command::Run && line.file.empty()) {
        // A run without a file takes the profile linked to the game's command, which is empty when
        // none is linked; the copy leaves the parsed line unchanged.
        resolved.file = linkedProfile(context.profileFolder, line.commandArguments);
    }
    // Making the environment is what tries the window's socket, so only the commands below do
    // that.
    CommandEnvironment environment(context, resolved);
    switch (line.command) {
        case Command::List:
            return listCommand(environment);
        case Command::Get:
            return getCommand(environment);
        case Command::Apply:
            return applyCommand(environment);
        case Command::Run:
            return runCommand(environment);
        case Command::Watch:
            return watchCommand(environment);
        case Command::Firmware:
            return firmwareCommand(environment);
        case Command::Auto:
            return autoCommand(environment);
        case Command::Step:
            return stepCommand(environment);
        default:
            // Any other command gets kExitUsage.
            return kExitUsage;
    }
}
