#include "tunewell.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "communication_pump.h"
#include "direct_unit_link.h"
#include "exit_codes.h"
#include "settings_file.h"
#include "settings_file_commands.h"
#include "unit_access.h"
#include "window_unit_link.h"

namespace {

using Command = CommandLine::Command;

std::string unitListText(const std::vector<FirmwareIdentity>& units) {
    std::string text;
    for (const FirmwareIdentity& unit : units) {
        text += "\n  " + serialText(unit.serialNumber);
    }
    return text;
}

int listCommand(CommandEnvironment& environment) {
    const std::vector<FirmwareIdentity> units = environment.link().units();
    if (units.empty()) {
        environment.tellNoUnit();
        return kExitNoUnit;
    }
    int index = 0;
    for (const FirmwareIdentity& unit : units) {
        // The firmware information text's lines, serial number first.
        const std::string info = terminalText(firmwareInfoText(unit));
        const size_t versionEnd = info.find('\n');
        const size_t dateEnd = info.rfind('\n');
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
        return exitCode;
    }
    serial = *chosen;
    return environment.link().readSettings(serial, settings) ? kExitSuccess : kExitUnitError;
}

int getCommand(CommandEnvironment& environment) {
    uint32_t serial = 0;
    UnitSettings settings{Channel(0), Channel(1), Channel(2)};
    if (const int exitCode = readChosenSettings(environment, serial, settings); exitCode != kExitSuccess) {
        return exitCode;
    }
    // "-" is standard output; the file is still written whole first, as the window writes it.
    const bool toOutput = environment.line.file == "-";
    QTemporaryDir scratch;
    const QString file = toOutput ? scratch.filePath(QStringLiteral("settings.xml"))
                                  : QFile::decodeName(QByteArray::fromStdString(environment.line.file));
    if (!saveKorvixSettings(file, settings[kClutch], settings[kBrake], settings[kThrottle],
                            environment.messages)) {
        return kExitFileRefused;
    }
    if (toOutput) {
        QFile saved(file);
        const QByteArray bytes = saved.open(QIODevice::ReadOnly) ? saved.readAll() : QByteArray();
        std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), environment.context.out);
        std::fflush(environment.context.out);
    }
    return kExitSuccess;
}

int applyCommand(CommandEnvironment& environment) {
    const CommandLine& line = environment.line;
    // The file is checked whole before any unit is asked anything.
    UnitSettings checked{Channel(0), Channel(1), Channel(2)};
    if (!environment.loadSettingsFile(line.file, checked, LoadSelection{})) {
        return kExitFileRefused;
    }
    int exitCode = kExitSuccess;
    const auto serial = environment.chooseUnit(exitCode);
    if (!serial) {
        return exitCode;
    }
    return environment.link().applySettingsFile(
               *serial, QFile::decodeName(QByteArray::fromStdString(line.file)), line.only, line.store)
               ? kExitSuccess
               : kExitUnitError;
}

}  // namespace

CommandEnvironment::CommandEnvironment(TunewellContext& context, const CommandLine& line)
    : context(context),
      line(line),
      messages(context.err, context.in),
      direct_(std::make_unique<DirectUnitLink>(*context.backend, messages)),
      window_(std::make_unique<WindowUnitLink>(context.windowSocket, messages)),
      // The one place that decides who holds the units: while the window runs, it does, and
      // tunewell asks it rather than opening the units behind its back.
      link_(window_->connect() ? static_cast<UnitLink*>(window_.get()) : direct_.get()) {
    messages.answerYes = line.yes;
}

CommandEnvironment::~CommandEnvironment() = default;

std::optional<uint32_t> CommandEnvironment::chooseUnit(int& exitCode) {
    const std::vector<FirmwareIdentity> units = link().units();
    const auto tell = [&](const std::string& text) {
        messages.note(text);
        exitCode = kExitNoUnit;
        return std::nullopt;
    };
    if (units.empty()) {
        tellNoUnit();
        exitCode = kExitNoUnit;
        return std::nullopt;
    }
    if (line.unitSerial) {
        const bool found = std::any_of(units.begin(), units.end(), [&](const FirmwareIdentity& u) {
            return u.serialNumber == *line.unitSerial;
        });
        if (!found) {
            return tell("No unit with the serial number " + serialText(*line.unitSerial) +
                        ". The units:" + unitListText(units));
        }
        return line.unitSerial;
    }
    if (units.size() > 1) {
        return tell("Several units are connected; choose one with --unit SN:" + unitListText(units));
    }
    return units.front().serialNumber;
}

bool CommandEnvironment::windowClosed() {
    if (link_ != window_.get() || window_->answering()) {
        return false;
    }
    if (!window_->connect()) {
        messages.note("The Quorvane Tunewell window was closed; the unit is opened here.");
        link_ = direct_.get();
    }
    return true;
}

void CommandEnvironment::tellNoUnit() {
    messages.note("No Korvix unit found.");
    // A unit that is there but may not be opened is the usual reason, with its remedy.
    for (const UnitOpenFailure& failure : direct_->session().openFailures()) {
        messages.note(openFailureDebugLine(failure));
    }
}

std::shared_ptr<HidDevice> CommandEnvironment::openChosenUnit(int& exitCode) {
    if (link_ == window_.get()) {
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
    auto unit = direct_->unit(*serial);
    if (!unit) {
        exitCode = kExitUnitError;
    }
    return unit;
}

bool CommandEnvironment::loadSettingsFile(const std::string& path, UnitSettings& settings,
                                          const LoadSelection& selection) {
    return ::loadSettingsFile(QFile::decodeName(QByteArray::fromStdString(path)), settings, selection,
                              messages);
}

bool loadSettingsFile(const QString& path, UnitSettings& settings, const LoadSelection& only,
                      MessageSink& messages) {
    // The window's load, with the filter's choice made on the command line; nothing is sent
    // from here, the caller applies the settings once they are all loaded.
    SettingsFileCommands files({[](Channel&) {}, [] {}, [&only] { return only; }}, messages);
    return files.loadSettingsFromFile(path, settings[kClutch], settings[kBrake], settings[kThrottle]) ==
           LoadResult::Loaded;
}

int runTunewell(const std::vector<std::string>& arguments, TunewellContext& context) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.commandLine) {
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
        default:
            break;
    }
    CommandEnvironment environment(context, line);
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
        default:
            return kExitUsage;
    }
}
