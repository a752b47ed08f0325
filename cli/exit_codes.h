#pragma once

// tunewell's exit codes, as its help lists them. `run` exits with its command's status instead.
enum ExitCode : int {
    kExitSuccess = 0,
    kExitUsage = 2,        // the command line was not understood, or named an unknown --only item
    kExitNoUnit = 3,       // no unit, several units without --unit, or none with the serial asked for
    kExitFileRefused = 4,  // a settings or firmware file was refused, or could not be written
    kExitUnitError = 5,    // the unit did not answer, or went away
    kExitWindowOpen = 6,   // watch, firmware: the window is open and holds the units
    kExitCancelled = 130,  // Ctrl+C, or a question answered with no
    kExitCommandNotExecutable = 126,  // run: the command is there but could not be started
    kExitCommandNotFound = 127,       // run: there is no such command
};
