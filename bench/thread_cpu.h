#pragma once

#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// CPU seconds used so far by this process's threads whose name is `name`, from the scheduler's
// own run-time count (tick-sampled utime/stime misjudge threads that wake briefly and often).
inline double threadCpuSeconds(const std::string& name) {
    double seconds = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) {
        return 0;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const std::string base = std::string("/proc/self/task/") + entry->d_name;
        std::string comm;
        std::getline(std::ifstream(base + "/comm"), comm);
        if (comm != name) {
            continue;
        }
        unsigned long long runNanoseconds = 0;
        std::ifstream(base + "/schedstat") >> runNanoseconds;
        seconds += static_cast<double>(runNanoseconds) / 1e9;
    }
    closedir(dir);
    return seconds;
}

// The X server this process draws to: the Xvfb or Xorg process that serves $DISPLAY, or -1.
inline int xServerPid() {
    const char* display = std::getenv("DISPLAY");
    DIR* dir = display ? opendir("/proc") : nullptr;
    if (!dir) {
        return -1;
    }
    int found = -1;
    while (dirent* entry = readdir(dir)) {
        const int pid = std::atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream cmdline(std::string("/proc/") + entry->d_name + "/cmdline");
        std::vector<std::string> args;
        for (std::string arg; std::getline(cmdline, arg, '\0');) {
            args.push_back(arg);
        }
        const bool server = !args.empty() && (args[0].ends_with("Xvfb") || args[0].ends_with("Xorg"));
        if (server && std::find(args.begin() + 1, args.end(), std::string(display)) != args.end()) {
            found = pid;
            break;
        }
    }
    closedir(dir);
    return found;
}

// CPU seconds used so far by every thread of another process, from the scheduler's count.
inline double otherProcessCpuSeconds(int pid) {
    double seconds = 0;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = pid > 0 ? opendir(taskDir.c_str()) : nullptr;
    if (!dir) {
        return 0;
    }
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        unsigned long long runNanoseconds = 0;
        std::ifstream(taskDir + "/" + entry->d_name + "/schedstat") >> runNanoseconds;
        seconds += static_cast<double>(runNanoseconds) / 1e9;
    }
    closedir(dir);
    return seconds;
}

inline double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

// The floor to compare with: the share of a core taken by a thread that does nothing but wake
// once a millisecond, over `duration`. On a virtual machine a wake-up alone can cost more than the
// work a thread does when it wakes.
inline double bareWakeupCpuPercent(std::chrono::seconds duration) {
    std::atomic<bool> running{true};
    std::thread sleeper([&] {
        pthread_setname_np(pthread_self(), "tunewell-floor");
        while (running) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double before = threadCpuSeconds("tunewell-floor");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(duration);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double percent = 100.0 * (threadCpuSeconds("tunewell-floor") - before) / wall;
    running = false;
    sleeper.join();
    return percent;
}
