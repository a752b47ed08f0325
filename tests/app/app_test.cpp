#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <optional>

#include "crashed_copy.h"
#include "remote_client.h"
#include "session_manager.h"
#include "wait_until.h"
#include "x_desktop.h"

namespace {

using namespace std::chrono_literals;

// The program started with an environment of the test's own; killed if the test leaves it running.
class ProgramRun {
public:
    explicit ProgramRun(const std::map<std::string, std::string>& environment) {
        std::vector<std::string> variables;
        for (const auto& [name, value] : environment) {
            variables.push_back(name + "=" + value);
        }
        std::vector<char*> envp;
        for (std::string& v : variables) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        std::string program = TUNEWELL_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, envp.data()) != 0) {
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
    std::optional<int> ended(std::chrono::milliseconds bound = 0ms) {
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
    bool windowAnswers() const {
        RemoteClient client(socketPath());
        if (!client.connectToWindow(10s)) {
            return false;
        }
        const auto units = RemoteAnswers::units(client.call(RemoteRequests::list(), 10s));
        return units && units->size() == 1;
    }

    QTemporaryDir runtime;
    QTemporaryDir config;
};

bool exitedWithZero(const std::optional<int>& status) {
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
}

TEST_F(ProgramTest, TerminationSignalsCloseItAsTheCloseBoxDoes) {
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        QFile::remove(tracePath());
        ProgramRun program(environment());
        ASSERT_TRUE(waitUntil([&] { return framesReceived(kLoadRequest) > 0; }, 20s))
            << "the unit was opened and asked for its settings";
        program.signal(number);
        const auto status = program.ended(20s);
        EXPECT_TRUE(exitedWithZero(status)) << (status ? *status : -1);
        EXPECT_EQ(framesReceived(kStopReport), 1) << "the unit got its stop report";
        EXPECT_FALSE(QFileInfo::exists(socketPath())) << "the socket went with the window";
    }
}

TEST_F(ProgramTest, TwoCopiesStartedTogetherGiveOneWindow) {
    ProgramRun first(environment());
    ProgramRun second(environment());
    ASSERT_TRUE(waitUntil([&] { return first.ended() || second.ended(); }, 30s)) << "one copy handed over";
    ProgramRun& handedOver = first.ended() ? first : second;
    ProgramRun& kept = first.ended() ? second : first;
    EXPECT_TRUE(exitedWithZero(handedOver.ended()));
    EXPECT_TRUE(windowAnswers());
    EXPECT_FALSE(kept.ended()) << "the first copy keeps running";
    EXPECT_EQ(framesReceived(kIdentityRequest), 1) << "the unit was opened by one copy only";
    kept.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(kept.ended(20s)));
}

TEST_F(ProgramTest, WhatACrashedCopyLeftNeverBlocksAStart) {
    ASSERT_TRUE(leaveStaleSocket(socketPath()));
    ASSERT_TRUE(leaveStaleLock(runtime.filePath(QStringLiteral("quorvane-tunewell.lock"))));
    ProgramRun program(environment());
    EXPECT_TRUE(windowAnswers()) << "the stale socket was replaced";
    EXPECT_FALSE(program.ended());
    program.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program.ended(20s)));
}

// Runs a command and gives its standard output.
std::string outputOf(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) {
            output += buffer;
        }
        ::pclose(pipe);
    }
    return output;
}

TEST_F(ProgramTest, TheEndOfTheDesktopSessionClosesItAsTheCloseBoxDoes) {
    XvfbServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb started";
    SessionManager session;
    ASSERT_FALSE(session.address().empty()) << "the session manager listens";
    auto variables = environment();
    variables["QT_QPA_PLATFORM"] = "xcb";
    variables["DISPLAY"] = x.display();
    variables["SESSION_MANAGER"] = session.address();
    ProgramRun program(variables);
    ASSERT_TRUE(session.waitForClient(30s)) << "the program joined the session";
    ASSERT_TRUE(waitUntil([&] { return framesReceived(kLoadRequest) > 0; }, 20s));

    session.endSession();
    EXPECT_TRUE(session.waitForClientGone(20s)) << "the program left the session";
    EXPECT_TRUE(exitedWithZero(program.ended(20s)));
    EXPECT_EQ(framesReceived(kStopReport), 1);
}

TEST_F(ProgramTest, ASignalStopsTheUnitWhileTheWindowIsMinimised) {
    if (findProgram("openbox").empty() || findProgram("xdotool").empty() || findProgram("xprop").empty()) {
        GTEST_SKIP() << "needs openbox, xdotool and xprop";
    }
    XvfbServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb started";
    ::setenv("DISPLAY", x.display().c_str(), 1);
    ChildProcess windowManager({findProgram("openbox")});
    auto variables = environment();
    variables["QT_QPA_PLATFORM"] = "xcb";
    variables["DISPLAY"] = x.display();
    ProgramRun program(variables);

    std::string window = outputOf(
        "timeout 20 xdotool search --sync --onlyvisible --name 'Quorvane - Tunewell' 2>/dev/null | head -1");
    window.erase(window.find_last_not_of('\n') + 1);
    ASSERT_FALSE(window.empty()) << "the window was shown";
    ASSERT_TRUE(waitUntil([&] { return framesReceived(kLoadRequest) > 0; }, 20s));
    outputOf("xdotool windowminimize " + window);
    ASSERT_TRUE(waitUntil(
        [&] { return outputOf("xprop -id " + window + " WM_STATE").find("Iconic") != std::string::npos; },
        10s))
        << "the window was minimised";

    program.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program.ended(20s)));
    EXPECT_EQ(framesReceived(kStopReport), 1);
}

}  // namespace
