#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "load_selection.h"

// What the user asked tunewell to do, read from its arguments.
struct CommandLine {
    enum class Command { Help, Version, List, Get, Apply, Run, Watch, Firmware, Game, Auto, Step };

    Command command = Command::Help;
    std::optional<uint32_t> unitSerial;  // --unit with a serial number
    std::optional<int> unitIndex;        // --unit with the index `list` prints, from 1
    LoadSelection only;                  // --only; everything unless given
    bool store = false;                  // --store
    int rate = 10;                       // --rate, samples per second
    bool json = false;                   // --json
    bool wide = false;                   // --wide: watch's lines with every label, 165 columns
    bool yes = false;                    // --yes: firmware without asking
    // run: empty for the profile linked to the game.
    bool list = false;                   // --list: step's parameters
    std::string parameter;               // step: the parameter and its direction
    bool up = false;
    std::string file;
    std::vector<std::string> commandArguments;  // run: COMMAND and its arguments
    std::vector<std::string> gameArguments;     // game: add, list or remove, and theirs
};

struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    std::string error;  // why the arguments were refused, when they were
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The serial number as `list` shows it: four or more hexadecimal digits.
std::string serialText(uint32_t serialNumber);
std::optional<uint32_t> parseSerial(const std::string& text);

// What --help prints.
std::string helpText();
