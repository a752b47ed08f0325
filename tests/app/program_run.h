#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include <gtest/gtest.h>

#include "remote_client.h"
#include "wait_until.h"

// A program started with an environment of the test's own (the window's program unless another is
// named); killed if the test leaves it running.
class ProgramRun {
public:
    // `errorLog`: where its standard error goes; nowhere when empty. `folder`: where it starts;
    // the test's own when empty.
    explicit ProgramRun(const std::map<std::string, std::string>& environment,
                        const std::string& errorLog = {}, const std::string& folder = {})
        : ProgramRun({TUNEWELL_PROGRAM}, environment, errorLog, folder) {}
    ProgramRun(std::vector<std::string> arguments, const std::map<std::string, std::string>& environment,
               const std::string& errorLog = {}, const std::string& folder = {}) {
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment) {
            variables.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& v : variables) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (std::string& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errorLog.empty() ? "/dev/null" : errorLog.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ProgramRun() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }
    // The exit status once it has ended, polled until the bound passes.
    std::optional<int> ended(std::chrono::milliseconds bound = std::chrono::milliseconds(0)) {
        waitUntil(
            [&] {
                int status = 0;
                if (!status_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                    status_ = status;
                }
                return status_.has_value();
            },
            bound);
        return status_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The program on a simulated unit, in folders of the test's own, with a trace of the unit's frames.
class ProgramTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> variables{{"XDG_RUNTIME_DIR", runtime.path().toStdString()},
                                                     {"XDG_CONFIG_HOME", config.path().toStdString()},
                                                     {"HOME", config.path().toStdString()},
                                                     {"PATH", "/usr/bin:/bin"},
                                                     {"QT_QPA_PLATFORM", "offscreen"},
                                                     {"TUNEWELL_SIMULATE", "1"},
                                                     {"TUNEWELL_SIMULATE_HZ", "0"},
                                                     {"TUNEWELL_SIMULATE_PADS", "0"},
                                                     {"TUNEWELL_SIMULATE_TRACE", tracePath().toStdString()}};
        // A sanitized build's program reports by the same rules as the test (its suppressions).
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                variables[name] = value;
            }
        }
        return variables;
    }

    QString tracePath() const { return runtime.filePath(QStringLiteral("frames.trace")); }
    QString socketPath() const { return runtime.filePath(QStringLiteral("quorvane-tunewell.socket")); }

    // Lines of the frame trace in which the simulated unit received a frame with this report id
    // and first payload byte (the stop report is the one frame whose report id is its code).
    int framesReceived(const char* reportIdAndCode) const {
        QFile trace(tracePath());
        if (!trace.open(QIODevice::ReadOnly)) {
            return 0;
        }
        int count = 0;
        const QByteArray wanted = QByteArray(" unit1 recv ") + reportIdAndCode;
        for (const QByteArray& line : trace.readAll().split('\n')) {
            count += line.contains(wanted) ? 1 : 0;
        }
        return count;
    }
    static constexpr char kLoadRequest[] = "00 04";
    static constexpr char kIdentityRequest[] = "00 01";
    static constexpr char kStopReport[] = "0f 00";

    // The window answers `list` on its socket, with its one simulated unit.
    bool windowAnswers() const { return windowAnswersAt(socketPath()); }
    bool windowAnswersAt(const QString& socket) const {
        RemoteClient client(socket);
        if (!client.connectToWindow(std::chrono::seconds(10))) {
            return false;
        }
        const auto units =
            RemoteAnswers::units(client.call(RemoteRequests::list(), std::chrono::seconds(10)));
        return units && units->size() == 1;
    }

    QTemporaryDir runtime;
    QTemporaryDir config;
};

inline bool exitedWithZero(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}
