/*
 * Parses tunewell's arguments into a CommandLine. A table gives each command its accepted options
 * and how many positional words it takes. Options are applied one by one, with their value inline
 * after "=" or in the next argument. Per-command checks then give either the line or a single
 * error text. --help, -h and --version anywhere before "--" win over everything else. The file
 * also formats and parses serial numbers and builds the help text, whose list of load items is
 * wrapped to fit 80 columns.
 */
#include "command_line.h"

#include <charconv>
#include <cstdio>
#include <map>
#include <set>

#include "load_items.h"

namespace {

using Command = CommandLine::Command;

// How many words a command takes besides its options.
enum class Words { None, File, FileOrNone, Any };

// One command's rules: the enum value it parses to, the options it accepts (names only, without
// values), and the positional words it allows.
struct CommandRules {
    Command command;
    std::set<std::string> options;
    Words words;
};

const std::map<std::string, CommandRules>& commandRules() {
    // A function-local static, built once on first use. Help and version are not in the table: the
    // first pass in parseCommandLine handles them before any lookup.
    static const std::map<std::string, CommandRules> rules = {
        {"list", {Command::List, {}, Words::None}},
        {"get", {Command::Get, {"--unit"}, Words::File}},
        {"apply", {Command::Apply, {"--unit", "--only", "--store"}, Words::File}},
        {"run", {Command::Run, {"--unit", "--only"}, Words::FileOrNone}},
        {"watch", {Command::Watch, {"--unit", "--rate", "--json", "--wide"}, Words::None}},
        {"firmware", {Command::Firmware, {"--unit", "--yes"}, Words::File}},
        {"game", {Command::Game, {}, Words::Any}},
        {"auto", {Command::Auto, {"--unit"}, Words::None}},
        {"step", {Command::Step, {"--list"}, Words::Any}},
    };
    return rules;
}

// Only these three options take a value, either after "=" or as the next argument; every other
// option is a flag.
bool takesValue(const std::string& option) {
    return option == "--unit" || option == "--only" || option == "--rate";
}

// game add GAME FILE, game list, game remove GAME.
bool gameArgumentsFit(const std::vector<std::string>& words) {
    // Each count includes the subcommand word: "game add 4242 p.xml" gives the words add, 4242,
    // p.xml, so 3. An empty list maps to end and never fits.
    static const std::map<std::string, size_t> counts = {{"add", 3}, {"list", 1}, {"remove", 2}};
    const auto count = words.empty() ? counts.end() : counts.find(words[0]);
    return count != counts.end() && count->second == words.size();
}

// An empty optional in place of the command line marks a refusal; the text is the message shown.
ParsedCommandLine refuse(std::string error) {
    return {std::nullopt, std::move(error)};
}

// The longest --unit value read as the index `list` prints: a serial has at least one more digit.
constexpr size_t kUnitIndexDigits = 3;

// `list` prints "1  SN: 01A2 ...": a short number of decimal digits is the index in front, and
// anything else the serial number, which `list` always prints with four digits or more.
std::string applyUnit(CommandLine& line, const std::string& value) {
    unsigned index = 0;
    // Examples: "12" parses fully and has at most 3 digits, so it is index 12. "01A2" stops at
    // 'A', so it goes to parseSerial. "1234" has four digits, so it is read as the hexadecimal
    // serial 0x1234.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
    if (!value.empty() && value.size() <= kUnitIndexDigits && ec == std::errc() &&
        end == value.data() + value.size()) {
        line.unitIndex = static_cast<int>(index);
        return "";
    }
    line.unitSerial = parseSerial(value);
    return line.unitSerial ? ""
                           : "--unit takes the index or the serial number `tunewell list` shows (1 or "
                             "01A2), not \"" +
                                 value + "\"";
}

// Applies one option; an empty text when it was taken, otherwise why not.
std::string applyOption(CommandLine& line, const std::string& option, const std::string& value) {
    if (option == "--unit") {
        return applyUnit(line, value);
    }
    if (option == "--only") {
        // An unknown item leaves selection empty and names the item, and the refusal then lists
        // every valid name, one per indented line.
        const ParsedLoadItems items = parseLoadItems(value);
        if (!items.selection) {
            std::string names;
            for (const std::string& name : loadItemNames()) {
                names += "\n  " + name;
            }
            return "--only: unknown item \"" + items.unknownItem + "\". The items are:" + names;
        }
        line.only = *items.selection;
        return "";
    }
    if (option == "--rate") {
        int rate = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), rate);
        // Examples: "50" is taken. "50hz" fails because parsing stops before the end. "0" and
        // "1001" fail the range check, and a number too large for int sets ec.
        if (ec != std::errc() || end != value.data() + value.size() || rate < 1 || rate > 1000) {
            return "--rate takes a whole number of samples per second from 1 to 1000, not \"" + value + "\"";
        }
        line.rate = rate;
        return "";
    }
    // Flags only accumulate, so repeating one changes nothing. Each command's table lists only the
    // flags it accepts, so no other flag reaches here.
    line.store = line.store || option == "--store";
    line.json = line.json || option == "--json";
    line.wide = line.wide || option == "--wide";
    line.yes = line.yes || option == "--yes";
    line.list = line.list || option == "--list";
    return "";
}

// step's parameter and direction in place of a file.
ParsedCommandLine takeStep(CommandLine line, const std::vector<std::string>& positional) {
    // With --list, no parameter words may follow.
    if (line.list) {
        return positional.empty() ? ParsedCommandLine{line, ""}
                                  : refuse("`tunewell step --list` takes nothing more.");
    }
    // Exactly a parameter and a direction, as in "step NAME up". Anything else, including a
    // missing direction, is refused with the usage.
    if (positional.size() != 2 || (positional[1] != "up" && positional[1] != "down")) {
        return refuse(
            "`tunewell step` takes a parameter and up or down: tunewell step PARAMETER up|down "
            "(`tunewell step --list` lists the parameters).");
    }
    line.parameter = positional[0];
    line.up = positional[1] == "up";
    return {line, ""};
}

}  // namespace

std::string serialText(uint32_t serialNumber) {
    // %04X pads to at least four upper-case hex digits: 0x1A2 gives "01A2" and 0x12345 gives
    // "12345". Sixteen bytes hold the eight digits of any 32-bit value.
    char text[16];
    std::snprintf(text, sizeof text, "%04X", serialNumber);
    return text;
}

std::optional<uint32_t> parseSerial(const std::string& text) {
    uint32_t serial = 0;
    // Base 16 accepts either case but no "0x" prefix or sign. A value wider than 32 bits sets ec
    // and is refused.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), serial, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return serial;
}

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    if (arguments.empty()) {
        return refuse("No command given. `tunewell --help` lists them.");
    }
    // First pass: a help or version request before "--" ends parsing at once, even after an
    // unknown command or a bad option. Words after "--" belong to run's command and are not looked
    // at.
    for (const std::string& argument : arguments) {
        if (argument == "--") {
            break;
        }
        if (argument == "--help" || argument == "-h") {
            // Returns the line as it was constructed; no command is set on this path.
            return {line, ""};
        }
        if (argument == "--version") {
            line.command = Command::Version;
            return {line, ""};
        }
    }
    // arguments[0] is always the command, so an option written before it makes it an unknown
    // command.
    const auto rules = commandRules().find(arguments[0]);
    if (rules == commandRules().end()) {
        return refuse("Unknown command \"" + arguments[0] + "\". `tunewell --help` lists the commands.");
    }
    line.command = rules->second.command;
    std::vector<std::string> positional;
    size_t i = 1;
    for (; i < arguments.size(); ++i) {
        // A copy, because an inline value is cut off at '='.
        std::string argument = arguments[i];
        if (argument == "--") {
            ++i;
            break;
        }
        // A lone "-" (get's standard output) and any single-dash word count as positional words,
        // not options.
        if (argument.size() < 2 || argument.compare(0, 2, "--") != 0) {
            positional.push_back(argument);
            continue;
        }
        std::string value;
        const size_t equals = argument.find('=');
        const bool inlineValue = equals != std::string::npos;
        // "--unit=2" splits into "--unit" and "2". "--only=" still counts as inline, with an empty
        // value.
        if (inlineValue) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
        }
        if (!rules->second.options.contains(argument)) {
            return refuse("`tunewell " + arguments[0] + "` has no option " + argument + ".");
        }
        if (takesValue(argument) && !inlineValue) {
            // The next argument is taken as the value even when it starts with "--", and the loop
            // then goes on past it.
            if (++i == arguments.size()) {
                return refuse(argument + " needs a value.");
            }
            value = arguments[i];
        } else if (!takesValue(argument) && inlineValue) {
            return refuse(argument + " takes no value.");
        }
        if (std::string error = applyOption(line, argument, value); !error.empty()) {
            return refuse(error);
        }
    }
    // After a break at "--", i points just past it; otherwise i equals the size and nothing is
    // copied. Example: "run p.xml -- game -x" gives i = 3 and the command ["game", "-x"].
    line.commandArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i), arguments.end());
    // Only the plain step form goes to takeStep. A step with words after "--" falls through and is
    // refused below as a command only run takes.
    if (line.command == Command::Step && line.commandArguments.empty()) {
        return takeStep(line, positional);
    }

    const Words words = rules->second.words;
    // Any keeps every positional word for the game and step commands.
    if (words == Words::Any) {
        line.gameArguments = positional;
    } else if (positional.size() > (words == Words::None ? 0 : 1) ||
               (words == Words::File && positional.empty())) {
        return refuse(words == Words::None ? "`tunewell " + arguments[0] + "` takes no file."
                                           : "`tunewell " + arguments[0] + "` takes one file.");
    } else if (!positional.empty()) {
        line.file = positional[0];
    }
    if (line.command == Command::Game && !gameArgumentsFit(line.gameArguments)) {
        return refuse(
            "`tunewell game` takes add APPID|EXECUTABLE PROFILE.xml, list, or remove APPID|EXECUTABLE.");
    }
    if (line.command == Command::Run && line.commandArguments.empty()) {
        return refuse(
            "`tunewell run` needs a command after \"--\": tunewell run [FILE.xml] -- COMMAND [ARGS...]");
    }
    if (line.command != Command::Run && !line.commandArguments.empty()) {
        return refuse("Only `tunewell run` takes a command after \"--\".");
    }
    return {line, ""};
}

namespace {

// The words, comma-separated, in lines of at most `width` columns after `indent`.
std::string wrappedList(const std::vector<std::string>& words, size_t indent, size_t width) {
    std::string text;
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string word = words[i] + (i + 1 < words.size() ? "," : "");
        // The 1 is the joining space. A line is broken only when it already holds a word, so a
        // word wider than the width still gets a line of its own. Example: indent 17, a line of 60
        // and a word of 5 give 83 > 80, so the line is flushed first.
        if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
            text += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line is always emitted, so an empty word list gives one indented blank line.
    return text + std::string(indent, ' ') + line + "\n";
}

}  // namespace

// The indent of 17 in wrappedList lines the load items up under the option descriptions, and the
// width of 80 keeps them within the same terminal width.
std::string helpText() {
    // Every line fits a terminal of 80 columns.
    return R"(Usage: tunewell COMMAND [OPTIONS]

Applies, saves and switches the settings of a Korvix pedal unit without the
window.

Commands:
  list
      the units found: index, serial number, firmware version, build date
  get [--unit N|SN] FILE.xml
      saves the unit's settings to FILE.xml (- for standard output), as
      "Save settings to file" does
  apply [--unit N|SN] [--only ITEMS] [--store] FILE.xml
      sends the file's settings to the unit; --store also keeps them in the
      unit, as "Save setting to Pedal" does
  run [--unit N|SN] [--only ITEMS] [FILE.xml] -- COMMAND [ARGS...]
      applies FILE.xml, runs COMMAND, and puts the unit's settings back when
      it and every process it left behind have ended; exits with COMMAND's
      status. With no unit or a refused file it warns and still runs COMMAND,
      within a second whatever holds it back. Without FILE.xml, the profile
      linked to the game (its Steam app id, or an executable in COMMAND);
      none linked: COMMAND runs untouched.
      Steam launch option: tunewell run -- %command%
  game add APPID|EXECUTABLE PROFILE.xml
      keeps PROFILE.xml in the profile library and links it to the game, by
      Steam app id or by executable name (the .exe for Wine and Proton)
  game list
      the games linked, each with its profile
  game remove APPID|EXECUTABLE
      forgets the game's link
  auto [--unit N|SN]
      watches for linked games: applies a game's profile when it starts and
      puts the unit's settings back when its last process ends, until Ctrl+C
  watch [--unit N|SN] [--rate HZ] [--wide | --json]
      live readings per pedal (raw, calibrated %, output %), one line per
      sample (HZ from 1 to 1000, default 10) until Ctrl+C; columns under a
      head that fit 80 columns, --wide names every value on its line
  firmware [--unit N|SN] [--yes] FILE.bin
      replaces the unit's firmware; --yes skips the question. Ctrl+C cancels
      the transfer
  step PARAMETER up|down
      steps the parameter in the window as its hotkey does; for a desktop's
      own shortcuts. step --list lists the parameters

Options:
  --unit N|SN    the unit `tunewell list` shows with this index (1 to 999) or
                 serial number (01A2: four or more hexadecimal digits);
                 needed when there are several units
  --only ITEMS   comma-separated choices of the "Load config filter" dialog;
                 default all:
)" + wrappedList(loadItemNames(), 17, 80) +
           R"(  --help         this text
  --version      tunewell's version

While the Quorvane Tunewell window is open it holds the units: list, get,
apply and run ask the window over its local socket, and it shows the change
in its editors and on the overlay. The unit ends in the same state as without
the window. watch and firmware need the unit itself and refuse while the
window is open (exit code 6).

Messages go to standard error, data to standard output. Values of a file out
of range are changed into it, and said so. run and auto also write what they
did to ~/.local/state/quorvane-tunewell/tunewell.log. Profiles and game links
are kept in ~/.config/quorvane-tunewell/profiles.

A settings file keeps the window's "Maximum Brake Force" inverted, in
hundredths of a percent taken away: <MaxBrakeForce> 0 is 100 % brake force,
2500 is 75 %, 10000 is 0 % (no brake force at all). Dead zones are in
hundredths of a percent too, the output limit and curve points in tenths.

Exit codes:
  0    done
  2    the command line was not understood (unknown command, option or
       --only item)
  3    no unit, several units and no --unit, or no unit with that serial
       number (or a unit this user may not open)
  4    the file was refused (not a settings or firmware file of this unit,
       too large, unreadable) or could not be written
  5    the unit did not answer or went away (or the window refused the
       request, or did not answer)
  6    watch, firmware: the window is open and holds the units; close it first.
       auto: another tunewell auto already watches for games
  130  cancelled (Ctrl+C, or the firmware question answered with no)
  run exits with COMMAND's status instead: 128 + N when a signal N ended it,
  127 when there is no such command, 126 when it could not be started

TUNEWELL_SIMULATE=N uses N simulated units instead of real ones.
)";
}
