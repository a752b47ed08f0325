#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSocketNotifier>

// A command run with tunewell's own standard streams and environment; the event loop learns
// when it ends.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts the command, found on PATH; false with `error` set when it could not be started.
    bool start(const std::vector<std::string>& arguments, std::string& error);
    // Why the last start failed (an errno): ENOENT when there is no such command.
    int startError() const { return startError_; }
    void sendSignal(int signal) const;

    bool running() const { return pid_ > 0 && !ended_; }
    // Its status as a shell reports it: the exit code, or 128 + N when signal N ended it.
    int exitStatus() const { return exitStatus_; }
    // Called on the event loop once it has ended.
    std::function<void()> ended;

private:
    void reap();

    pid_t pid_ = -1;
    int pidFd_ = -1;
    bool ended_ = false;
    int exitStatus_ = 0;
    int startError_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};
