/*
 * Spawns a command with posix_spawnp and opens a pidfd for it. A QSocketNotifier on that pidfd
 * calls reap when the process ends. reap collects the exit status and calls the ended callback.
 * The destructor drops the notifier before it closes the pidfd the notifier watches.
 */
#include "child_process.h"

#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>

extern char** environ;

ChildProcess::~ChildProcess() {
    notifier_.reset();
    if (pidFd_ >= 0) {
        close(pidFd_);
    }
}

bool ChildProcess::start(const std::vector<std::string>& arguments, std::string& error) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // posix_spawn takes non-const char pointers. The strings stay owned by `arguments` for the
        // length of the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The command starts with no signal blocked, whatever this process blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const int failed = posix_spawnp(&pid_, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        pid_ = -1;
        startError_ = failed;
        error = std::strerror(failed);
        return false;
    }
    // When the pidfd cannot be opened, the child is killed and reaped, so a failed start leaves no
    // process behind.
    pidFd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd_ < 0) {
        startError_ = errno;
        error = std::string("cannot watch the command: ") + std::strerror(errno);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return false;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pidFd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { reap(); });
    return true;
}

void ChildProcess::sendSignal(int signal) const {
    if (running()) {
        kill(pid_, signal);
    }
}

void ChildProcess::reap() {
    int status = 0;
    // Returns unchanged unless waitpid reaps exactly this child.
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
        return;
    }
    // Disabled so the notifier does not activate again after the child is reaped.
    notifier_->setEnabled(false);
    ended_ = true;
    // Examples: exit(3) gives 3, and SIGTERM (15) gives 128 + 15 = 143.
    exitStatus_ = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (ended) {
        ended();
    }
}
