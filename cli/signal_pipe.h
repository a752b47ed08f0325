#pragma once

#include <csignal>
#include <functional>
#include <memory>

#include <QSocketNotifier>

// SIGINT, SIGTERM and SIGHUP turned into calls on the event loop while this lives; the earlier
// handlers come back after. A signal the process ignored when it started stays ignored, so a
// command started under nohup keeps ignoring SIGHUP.
class SignalPipe {
public:
    // `fromTerminal`: the terminal sent it to the whole foreground group, not a process to us.
    using Handler = std::function<void(int signal, bool fromTerminal)>;

    explicit SignalPipe(Handler handler);
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

private:
    void readSignals();

    Handler handler_;
    int fds_[2] = {-1, -1};
    struct sigaction previous_[3] = {};
    bool installed_[3] = {};
    std::unique_ptr<QSocketNotifier> notifier_;
};
