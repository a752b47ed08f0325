#pragma once

#include <csignal>
#include <vector>

// SIGINT, SIGTERM and SIGHUP turned into bytes on a readable descriptor (a self-pipe), so that an
// event loop ends the program in its own time; the handler only writes. While this lives the
// signals come here; the earlier handlers come back after. A signal the process ignored when it
// started stays ignored, so a program started under nohup keeps ignoring SIGHUP. One at a time.
class TerminationSignals {
public:
    struct Received {
        int signal = 0;
        // The terminal sent it to the whole foreground group, not a process to this one.
        bool fromTerminal = false;
    };

    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Readable when a signal came; -1 when no pipe could be made (the signals keep their action).
    int descriptor() const { return fds_[0]; }
    // Empties the descriptor, oldest signal first.
    std::vector<Received> take();

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

private:
    int fds_[2] = {-1, -1};
    struct sigaction previous_[3] = {};
    bool installed_[3] = {};
};
