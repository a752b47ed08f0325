#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

// The full path of a program on PATH; empty when it is not installed.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// A program the test started, ended with the object.
class ChildProcess {
public:
    ChildProcess() = default;
    // The child inherits the test's descriptors, so a server can write to one of them. In a
    // process group of its own, whatever it starts (a session bus, the services the bus starts)
    // ends with it.
    explicit ChildProcess(const std::vector<std::string>& argv, bool ownProcessGroup = false)
        : group_(ownProcessGroup) {
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Quiet: a window manager's or compositor's chatter is not the test's output.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (group_) {
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        if (::posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ChildProcess(ChildProcess&& other) noexcept : pid_(other.pid_), group_(other.group_) { other.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& other) noexcept {
        stop();
        pid_ = other.pid_;
        group_ = other.group_;
        other.pid_ = -1;
        return *this;
    }
    ~ChildProcess() { stop(); }

    bool running() const { return pid_ > 0; }
    void stop() {
        if (pid_ > 0) {
            ::kill(group_ ? -pid_ : pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool group_ = false;
};

// An X server of the test's own on a free display, which it names through -displayfd.
class XvfbServer {
public:
    explicit XvfbServer(const std::string& screen = "1280x1024x24") {
        const std::string xvfb = findProgram("Xvfb");
        int fds[2];
        if (xvfb.empty() || ::pipe(fds) != 0) {
            return;
        }
        process_ = ChildProcess(
            {xvfb, "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0", screen});
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }

    // Empty when Xvfb is missing or did not start.
    const std::string& display() const { return display_; }

private:
    ChildProcess process_;
    std::string display_;
};
