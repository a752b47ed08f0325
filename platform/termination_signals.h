#pragma once

#include <csignal>

// SIGTERM, SIGINT and SIGHUP, turned into a readable descriptor (a self-pipe) so that the
// window thread ends the program in its own time; the handler only writes one byte.
namespace TerminationSignals {
// Installs the handlers once; returns the descriptor that becomes readable on a signal, or -1
// when the pipe cannot be made (the signals then keep their default action).
int install();
// Empties the descriptor; returns the last signal received, 0 when none waited.
int take();
}  // namespace TerminationSignals
