#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <map>
#include <optional>

#include "another_user.h"
#include "crashed_copy.h"
#include "raw_connection.h"
#include "remote_client.h"
#include "session_manager.h"
#include "wait_until.h"
#include "x_desktop.h"

namespace {

using namespace std::chrono_literals;

// The program started with an environment of the test's own; killed if the test leaves it running.
class ProgramRun {
public:
    // Started in `folder` when given, its standard error going to `errors` when given.
    explicit ProgramRun(const std::map<std::string, std::string>& environment, const std::string& folder = {},
                        const std::string& errors = "/dev/null") {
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
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (!folder.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
        }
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
    bool windowAnswers() const { return windowAnswersAt(socketPath()); }
    bool windowAnswersAt(const QString& socket) const {
        RemoteClient client(socket);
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

bool contains(const QString& path, const QString& text) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(file.readAll()).contains(text);
}

// A su or sudo shell: no XDG_RUNTIME_DIR, and a temporary folder in which every user may make
// things, where another user has been first.
class WithoutRuntimeFolder : public ProgramTest {
protected:
    void SetUp() override {
        if (!AnotherUser::canPlay()) {
            GTEST_SKIP() << "needs root to be another user";
        }
        temporary = AnotherUser::makeSharedTemporaryFolder(shared.path());
        ASSERT_FALSE(temporary.isEmpty());
        variables = environment();
        variables.erase("XDG_RUNTIME_DIR");
        variables["TMPDIR"] = temporary.toStdString();
    }

    QTemporaryDir shared;
    QTemporaryDir work;
    QString temporary;
    std::map<std::string, std::string> variables;
    // Qt's fallback runtime folder, where the window looked before, and the one it makes itself.
    QString qtRuntime() const {
        return temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    }
    QString own() const {
        return temporary + QStringLiteral("/quorvane-tunewell-") + QString::number(geteuid());
    }
};

TEST_F(WithoutRuntimeFolder, TheWindowMakesAFolderOfItsOwnThatNoOtherUserCanPoseIn) {
    ASSERT_TRUE(AnotherUser::makesFolder(qtRuntime(), 0700));
    // Also under the bare socket name that Qt resolves in the temporary folder.
    AnotherUser::Impostor impostor({qtRuntime() + QStringLiteral("/quorvane-tunewell.socket"),
                                    temporary + QStringLiteral("/quorvane-tunewell.socket")});
    ASSERT_TRUE(impostor.listening());

    ProgramRun first(variables, work.path().toStdString());
    EXPECT_TRUE(windowAnswersAt(own() + QStringLiteral("/quorvane-tunewell.socket")));
    ProgramRun second(variables, work.path().toStdString());
    EXPECT_TRUE(exitedWithZero(second.ended(30s))) << "the second start handed over to the first";
    EXPECT_EQ(framesReceived(kIdentityRequest), 1) << "the unit was opened by one copy only";
    struct stat status {};
    ASSERT_EQ(lstat(own().toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(QDir(work.path()).isEmpty()) << "no lock in the folder it was started in";
    EXPECT_EQ(impostor.connectionsTaken(), 0) << "nothing asked the other user's sockets";
    first.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(first.ended(20s)));
}

TEST_F(WithoutRuntimeFolder, AnotherUsersFolderInPlaceOfItsOwnIsRefusedAndSaidSo) {
    ASSERT_TRUE(AnotherUser::makesFolder(own()));
    const QString lockTarget = shared.filePath(QStringLiteral("made-through-the-lock"));
    ASSERT_TRUE(AnotherUser::makesSymlink(own() + QStringLiteral("/quorvane-tunewell.lock"), lockTarget));
    AnotherUser::Impostor impostor({own() + QStringLiteral("/quorvane-tunewell.socket")});
    ASSERT_TRUE(impostor.listening());

    const QString errors = work.filePath(QStringLiteral("errors"));
    ProgramRun program(variables, work.path().toStdString(), errors.toStdString());
    EXPECT_TRUE(waitUntil(
        [&] {
            return contains(errors, QStringLiteral("The folder %1 is not a private folder of this user: it "
                                                   "belongs to another user (uid 65534).")
                                        .arg(own()));
        },
        20s))
        << "the window said why it has no socket";
    EXPECT_TRUE(waitUntil([&] { return framesReceived(kLoadRequest) > 0; }, 20s))
        << "the window runs all the same";
    EXPECT_FALSE(QFileInfo::exists(lockTarget)) << "the planted lock was not followed";
    EXPECT_EQ(impostor.connectionsTaken(), 0);
    program.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program.ended(20s)));
}

TEST_F(ProgramTest, RunningOutOfDescriptorsNeverEndsTheSocket) {
    ProgramRun program(environment());
    ASSERT_TRUE(windowAnswers());
    // A few descriptors more than it holds: the rest of the connections find none left. Only the
    // soft limit, which a process may raise again without privileges.
    rlimit usual{};
    ASSERT_EQ(::prlimit(program.pid(), RLIMIT_NOFILE, nullptr, &usual), 0) << strerror(errno);
    const rlimit few{QDir(QStringLiteral("/proc/%1/fd").arg(program.pid())).count() + 4, usual.rlim_max};
    ASSERT_EQ(::prlimit(program.pid(), RLIMIT_NOFILE, &few, nullptr), 0) << strerror(errno);
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < 40; ++i) {
        connections.push_back(std::make_unique<RawConnection>(socketPath()));
    }
    int refused = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            refused = 0;
            for (const auto& connection : connections) {
                refused += connection->closedByWindow() && !connection->answers().empty() &&
                           connection->answers()[0].error ==
                               "The window cannot take more connections now; try again in a moment.";
            }
            return refused >= 30;
        },
        20s))
        << refused << " connections were refused with the reason";
    connections.clear();
    ASSERT_EQ(::prlimit(program.pid(), RLIMIT_NOFILE, &usual, nullptr), 0) << strerror(errno);
    EXPECT_TRUE(windowAnswers()) << "the socket is still there and served";
    program.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program.ended(20s)));
}

}  // namespace
