/*
 * End-to-end tests that start the program as a separate process and check what it does to the unit
 * and its socket, counting the frames the unit received. Termination signals and the end of a
 * desktop session must close it with one stop report. Two simultaneous starts must leave one
 * window, and stale socket and lock files must not block a start. The openbox tests run on an Xvfb
 * display and check the first window's fit and a second start raising the first window with its
 * startup id. The remaining tests check the runtime folder made in a shared temporary folder and
 * connections refused when descriptors run out.
 */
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
#include <QRect>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "another_user.h"
#include "crashed_copy.h"
#include "program_run.h"
#include "raw_connection.h"
#include "remote_client.h"
#include "session_manager.h"
#include "wait_until.h"
#include "x_desktop.h"

// Last: Xlib's macros would rename Qt's identifiers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

TEST_F(ProgramTest, TerminationSignalsCloseItAsTheCloseBoxDoes) {
    // Each signal gets a fresh run; the trace is removed first, so each signal's frame counts
    // start from zero.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        QFile::remove(tracePath());
        ProgramRun program(environment());
        // The signal is sent only after the unit has been asked for its settings, so the stop
        // report is checked on an opened unit.
        ASSERT_TRUE(waitUntil([&] { return framesReceived(kLoadRequest) > 0; }, 20s))
            << "the unit was opened and asked for its settings";
        program.signal(number);
        const auto status = program.ended(20s);
        // -1 is printed when ended gave no status because the run did not end within 20 s.
        EXPECT_TRUE(exitedWithZero(status)) << (status ? *status : -1);
        EXPECT_EQ(framesReceived(kStopReport), 1) << "the unit got its stop report";
        EXPECT_FALSE(QFileInfo::exists(socketPath())) << "the socket went with the window";
    }
}

TEST_F(ProgramTest, TwoCopiesStartedTogetherGiveOneWindow) {
    ProgramRun first(environment());
    ProgramRun second(environment());
    // Whichever copy ends first handed over; the other must still be running and answering.
    ASSERT_TRUE(waitUntil([&] { return first.ended() || second.ended(); }, 30s)) << "one copy handed over";
    ProgramRun& handedOver = first.ended() ? first : second;
    ProgramRun& kept = first.ended() ? second : first;
    EXPECT_TRUE(exitedWithZero(handedOver.ended()));
    EXPECT_TRUE(windowAnswers());
    EXPECT_FALSE(kept.ended()) << "the first copy keeps running";
    // A single identity request shows that only one copy opened the unit.
    EXPECT_EQ(framesReceived(kIdentityRequest), 1) << "the unit was opened by one copy only";
    kept.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(kept.ended(20s)));
}

TEST_F(ProgramTest, WhatACrashedCopyLeftNeverBlocksAStart) {
    // A socket and a lock of the kind a crashed copy leaves behind.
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
    // A command that cannot be started gives an empty string; fgets reads at most 255 bytes at a
    // time until end of file.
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

// The program on an X server with openbox, as a desktop runs it.
class ProgramOnOpenboxTest : public ProgramTest {
protected:
    // 1280 by 1024 at 24 bits unless a subclass passes another screen; the X server is started
    // here, before SetUp.
    explicit ProgramOnOpenboxTest(const std::string& screen = "1280x1024x24") : x(screen) {}

    void SetUp() override {
        // A missing tool skips the test instead of failing it.
        if (findProgram("openbox").empty() || findProgram("xdotool").empty() ||
            findProgram("xprop").empty() || findProgram("xwininfo").empty()) {
            GTEST_SKIP() << "needs openbox, xdotool, xprop and xwininfo";
        }
        ASSERT_FALSE(x.display().empty()) << "Xvfb started";
        ::setenv("DISPLAY", x.display().c_str(), 1);
        // DISPLAY was set in the test process first, so openbox and every later xdotool, xprop and
        // xwininfo call reach this server.
        windowManager = ChildProcess({findProgram("openbox")});
        variables = environment();
        variables["QT_QPA_PLATFORM"] = "xcb";
        variables["DISPLAY"] = x.display();
    }

    // Starts the program and gives its window once shown; empty when it was not.
    std::string startProgram() {
        program.emplace(variables);
        // xdotool --sync waits for a visible window with the window's title, bounded to 20 s by
        // timeout; only the first id is kept.
        std::string window = outputOf(
            "timeout 20 xdotool search --sync --onlyvisible --name 'Quorvane - Tunewell' 2>/dev/null | head "
            "-1");
        // Drops the trailing newline; empty output stays empty, since npos + 1 wraps to 0 and
        // erase(0) removes nothing.
        window.erase(window.find_last_not_of('\n') + 1);
        return window;
    }

    static bool minimise(const std::string& window) {
        outputOf("xdotool windowminimize " + window);
        // Minimised means the window manager set WM_STATE to Iconic, polled for up to 10 s.
        return waitUntil(
            [&] { return outputOf("xprop -id " + window + " WM_STATE").find("Iconic") != std::string::npos; },
            10s);
    }

    XvfbServer x;
    ChildProcess windowManager;
    std::map<std::string, std::string> variables;
    std::optional<ProgramRun> program;
};

TEST_F(ProgramOnOpenboxTest, ASignalStopsTheUnitWhileTheWindowIsMinimised) {
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "the window was shown";
    ASSERT_TRUE(waitUntil([&] { return framesReceived(kLoadRequest) > 0; }, 20s));
    // The signal comes while the window is minimised, and the unit must still get exactly one stop
    // report.
    ASSERT_TRUE(minimise(window)) << "the window was minimised";

    program->signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program->ended(20s)));
    EXPECT_EQ(framesReceived(kStopReport), 1);
}

// A laptop's 1920 x 1080 screen with the desktop scaled to 150 %.
class ProgramOnAScaledLaptopScreenTest : public ProgramOnOpenboxTest {
protected:
    ProgramOnAScaledLaptopScreenTest() : ProgramOnOpenboxTest("1920x1080x24") {}
};

TEST_F(ProgramOnAScaledLaptopScreenTest, TheWholeFrameFitsTheScreenOnTheFirstStart) {
    // Set before the start so Qt scales the whole window by 1.5.
    variables["QT_SCALE_FACTOR"] = "1.5";
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "the window was shown";
    // The window manager tells the frame it drew around the window: left, right, top, bottom.
    std::array<int, 4> frame{};
    // The frame extents may appear only after the window is mapped, so the property is polled
    // until all four numbers parse.
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::string extents = outputOf("xprop -id " + window + " _NET_FRAME_EXTENTS");
            return std::sscanf(extents.c_str(), "_NET_FRAME_EXTENTS(CARDINAL) = %d, %d, %d, %d", &frame[0],
                               &frame[1], &frame[2], &frame[3]) == 4;
        },
        10s))
        << "the window manager framed the window";
    int x = 0, y = 0, width = 0, height = 0;
    QRect outer;
    const bool fits = waitUntil(
        [&] {
            const std::string info = outputOf("xwininfo -id " + window);
            // Reads the integer after a label in xwininfo's output; false when the label is absent
            // or no number follows it.
            const auto number = [&](const char* label, int& value) {
                const size_t at = info.find(label);
                return at != std::string::npos &&
                       std::sscanf(info.c_str() + at + std::strlen(label), "%d", &value) == 1;
            };
            if (!number("Absolute upper-left X:", x) || !number("Absolute upper-left Y:", y) ||
                !number("Width:", width) || !number("Height:", height)) {
                return false;
            }
            // The framed rectangle adds the extents: a client at 100, 60 of 1800 by 950 with
            // extents 4, 4, 32, 4 gives 96, 28 and 1808 by 986.
            outer =
                QRect(x - frame[0], y - frame[2], width + frame[0] + frame[1], height + frame[2] + frame[3]);
            // Polled, since the window manager may still move the window; it fits only when the
            // whole frame lies inside the 1920 by 1080 screen.
            return QRect(0, 0, 1920, 1080).contains(outer);
        },
        10s);
    EXPECT_TRUE(fits) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    // A window made to fit by shrinking too far fails here: the client area must stay at least
    // 1800 pixels wide.
    EXPECT_GE(width, 1800) << "as wide as the layout at 150 %";
}

// Listens on an X display as a launcher does: the server's time for a launch's id, and the startup
// notification messages that windows send.
class LaunchFeedback {
public:
    // Selecting PropertyChangeMask on the root also brings startup notification messages, which
    // senders broadcast to the root with that mask.
    explicit LaunchFeedback(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
        if (x_) {
            XSelectInput(x_, DefaultRootWindow(x_), PropertyChangeMask);
        }
    }
    ~LaunchFeedback() {
        if (x_) {
            XCloseDisplay(x_);
        }
    }

    bool connected() const { return x_ != nullptr; }

    // The server's time now: a property change carries it back.
    unsigned long serverTime() {
        // Replacing a root property with zero bytes makes the server send a PropertyNotify stamped
        // with its current time.
        const Atom stamp = XInternAtom(x_, "TUNEWELL_TEST_STAMP", False);
        XChangeProperty(x_, DefaultRootWindow(x_), stamp, XA_STRING, 8, PropModeReplace, nullptr, 0);
        unsigned long time = 0;
        // A time of zero means the event has not arrived yet.
        waitUntil([&] {
            take([&](const XEvent& e) {
                if (e.type == PropertyNotify && e.xproperty.atom == stamp) {
                    time = e.xproperty.time;
                }
            });
            return time != 0;
        });
        return time;
    }

    // Whether a window said "remove: ID=<id>", the end of that launch, within the bound.
    bool removed(const std::string& id) {
        const Atom begin = XInternAtom(x_, "_NET_STARTUP_INFO_BEGIN", False);
        const Atom more = XInternAtom(x_, "_NET_STARTUP_INFO", False);
        return waitUntil(
            [&] {
                take([&](const XEvent& e) {
                    // Startup notification sends each message in 20-byte pieces of format 8: a
                    // BEGIN piece starts a new message, plain pieces continue it, and other
                    // messages are ignored.
                    if (e.type != ClientMessage || e.xclient.format != 8) {
                        return;
                    }
                    if (e.xclient.message_type == begin) {
                        message_.clear();
                    } else if (e.xclient.message_type != more) {
                        return;
                    }
                    // strnlen stops at the zero byte, or at 20 when the piece is full and the
                    // message goes on.
                    const size_t length = strnlen(e.xclient.data.b, sizeof e.xclient.data.b);
                    message_.append(e.xclient.data.b, length);
                    if (length < sizeof e.xclient.data.b) {
                        messages_.push_back(message_);  // its zero byte ends it
                    }
                });
                // Messages kept from earlier polls count too.
                return std::find(messages_.begin(), messages_.end(), "remove: ID=" + id) != messages_.end();
            },
            10s);
    }

private:
    template <typename Handle>
    void take(Handle handle) {
        // Drains only events already queued, without blocking.
        while (XPending(x_)) {
            XEvent e;
            XNextEvent(x_, &e);
            handle(e);
        }
    }

    // Null when the display could not be opened; connected() tells, and the other members use it
    // unchecked.
    Display* x_;
    std::string message_;
    std::vector<std::string> messages_;
};

// A strict window manager raises a window only for the user's own doing: a second start passes its
// launcher's startup id on, and the first window takes it as its own, activated as of that launch.
TEST_F(ProgramOnOpenboxTest, ASecondStartRaisesTheFirstWindowWithItsLaunchersStartupId) {
    // Opened before the program starts, so no startup message is missed.
    LaunchFeedback launcher(x.display());
    ASSERT_TRUE(launcher.connected());
    const std::string window = startProgram();
    ASSERT_FALSE(window.empty()) << "the window was shown";
    ASSERT_TRUE(minimise(window)) << "the window was minimised";

    // The id ends in _TIME and the server's current time, the form launchers give, so the window
    // manager can judge the activation by that time.
    const std::string id =
        "tunewell-test-" + std::to_string(::getpid()) + "_TIME" + std::to_string(launcher.serverTime());
    variables["DESKTOP_STARTUP_ID"] = id;
    ProgramRun second(variables);
    EXPECT_TRUE(exitedWithZero(second.ended(30s))) << "the second start handed over";
    EXPECT_TRUE(waitUntil(
        [&] {
            // The first window must now carry that id as its _NET_STARTUP_ID.
            return outputOf("xprop -id " + window + " _NET_STARTUP_ID").find("\"" + id + "\"") !=
                   std::string::npos;
        },
        10s))
        << outputOf("xprop -id " + window + " _NET_STARTUP_ID");
    EXPECT_TRUE(waitUntil([&] { return outputOf("xdotool getactivewindow") == window + "\n"; }, 10s))
        << "the first window is active";
    // The window also ended the launch's feedback with a remove message for that id.
    EXPECT_TRUE(launcher.removed(id)) << "the launch's feedback was ended";
    program->signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program->ended(20s)));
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
        // An empty path means the folder could not be made, which fails the setup.
        ASSERT_FALSE(temporary.isEmpty());
        variables = environment();
        // With no XDG_RUNTIME_DIR and TMPDIR pointing at that folder, the program must find its
        // runtime folder inside it.
        variables.erase("XDG_RUNTIME_DIR");
        variables["TMPDIR"] = temporary.toStdString();
    }

    QTemporaryDir shared;
    QTemporaryDir work;
    QString temporary;
    std::map<std::string, std::string> variables;
    // Qt's fallback runtime folder, where the window looked before, and the one it makes itself.
    QString qtRuntime() const {
        // Qt's fallback: "runtime-" and the effective user's name, inside TMPDIR.
        return temporary + QStringLiteral("/runtime-") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    }
    QString own() const {
        // The program's own: its prefix and the numeric effective user id.
        return temporary + QStringLiteral("/quorvane-tunewell-") + QString::number(geteuid());
    }
};

TEST_F(WithoutRuntimeFolder, TheWindowMakesAFolderOfItsOwnThatNoOtherUserCanPoseIn) {
    // The other user takes Qt's fallback name first, with mode 0700, so the program cannot use it.
    ASSERT_TRUE(AnotherUser::makesFolder(qtRuntime(), 0700));
    // Also under the bare socket name that Qt resolves in the temporary folder.
    AnotherUser::Impostor impostor({qtRuntime() + QStringLiteral("/quorvane-tunewell.socket"),
                                    temporary + QStringLiteral("/quorvane-tunewell.socket")});
    ASSERT_TRUE(impostor.listening());

    // Both runs start in work, which must stay empty.
    ProgramRun first(variables, {}, work.path().toStdString());
    EXPECT_TRUE(windowAnswersAt(own() + QStringLiteral("/quorvane-tunewell.socket")));
    ProgramRun second(variables, {}, work.path().toStdString());
    EXPECT_TRUE(exitedWithZero(second.ended(30s))) << "the second start handed over to the first";
    EXPECT_EQ(framesReceived(kIdentityRequest), 1) << "the unit was opened by one copy only";
    struct stat status {};
    // lstat does not follow a symlink, so a link placed at own() would not pass as a directory.
    ASSERT_EQ(lstat(own().toLocal8Bit().constData(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, geteuid());
    // Only the owner may enter: permission bits 0700 with no setuid, setgid or sticky bit.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_TRUE(QDir(work.path()).isEmpty()) << "no lock in the folder it was started in";
    EXPECT_EQ(impostor.connectionsTaken(), 0) << "nothing asked the other user's sockets";
    first.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(first.ended(20s)));
}

TEST_F(WithoutRuntimeFolder, AnotherUsersFolderInPlaceOfItsOwnIsPassedForTheNextName) {
    // Now the other user holds own() itself, with a symlink in it where the lock would go.
    ASSERT_TRUE(AnotherUser::makesFolder(own()));
    const QString lockTarget = shared.filePath(QStringLiteral("made-through-the-lock"));
    ASSERT_TRUE(AnotherUser::makesSymlink(own() + QStringLiteral("/quorvane-tunewell.lock"), lockTarget));
    AnotherUser::Impostor impostor({own() + QStringLiteral("/quorvane-tunewell.socket")});
    ASSERT_TRUE(impostor.listening());

    const QString errors = work.filePath(QStringLiteral("errors"));
    ProgramRun program(variables, errors.toStdString(), work.path().toStdString());
    EXPECT_TRUE(windowAnswersAt(own() + QStringLiteral("-1/quorvane-tunewell.socket")))
        << "the window took the next name, where tunewell looks too";
    // Following the symlink would have created lockTarget.
    EXPECT_FALSE(QFileInfo::exists(lockTarget)) << "the planted lock was not followed";
    EXPECT_EQ(impostor.connectionsTaken(), 0);
    program.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program.ended(20s)));
}

TEST_F(ProgramTest, RunningOutOfDescriptorsNeverEndsTheSocket) {
    ProgramRun program(environment());
    ASSERT_TRUE(windowAnswers());
    // Counts the program's open descriptors through /proc.
    const auto descriptors = [&] { return QDir(QStringLiteral("/proc/%1/fd").arg(program.pid())).count(); };
    // The window has let go of a connection once before its limit is lowered: a sanitized build's
    // runtime opens files the first time it checks the types on that path, and would find none.
    qsizetype held = 0;
    {
        RemoteClient client(socketPath());
        ASSERT_TRUE(client.connectToWindow(10s));
        ASSERT_TRUE(client.call(RemoteRequests::list(), 10s).ok());
        held = descriptors();
    }
    // The count must fall below what it was while the client was connected, showing that the ended
    // connection's descriptor was let go.
    ASSERT_TRUE(waitUntil([&] { return descriptors() < held; }, 10s)) << "a connection that ended was let go";
    // A few descriptors more than it holds: the rest of the connections find none left. Only the
    // soft limit, which a process may raise again without privileges.
    rlimit usual{};
    ASSERT_EQ(::prlimit(program.pid(), RLIMIT_NOFILE, nullptr, &usual), 0) << strerror(errno);
    // Example: with 20 descriptors held the soft limit becomes 24, and the hard limit stays as it
    // was.
    const rlimit few{static_cast<rlim_t>(descriptors()) + 4, usual.rlim_max};
    ASSERT_EQ(::prlimit(program.pid(), RLIMIT_NOFILE, &few, nullptr), 0) << strerror(errno);
    std::vector<std::unique_ptr<RawConnection>> connections;
    // 40 connections against 4 spare descriptors, so most cannot get one.
    for (int i = 0; i < 40; ++i) {
        connections.push_back(std::make_unique<RawConnection>(socketPath()));
    }
    int refused = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            // Recounted on every poll; a connection counts as refused only if the window closed it
            // after answering with exactly that reason.
            refused = 0;
            for (const auto& connection : connections) {
                refused += connection->closedByWindow() && !connection->answers().empty() &&
                           connection->answers()[0].error ==
                               "The window cannot take more connections now; try again in a moment.";
            }
            // At least 30 of the 40 must be refused, which leaves room for the few that got a
            // descriptor.
            return refused >= 30;
        },
        20s))
        << refused << " connections were refused with the reason";
    connections.clear();
    // The usual soft limit is restored before checking that the same socket still answers.
    ASSERT_EQ(::prlimit(program.pid(), RLIMIT_NOFILE, &usual, nullptr), 0) << strerror(errno);
    EXPECT_TRUE(windowAnswers()) << "the socket is still there and served";
    program.signal(SIGTERM);
    EXPECT_TRUE(exitedWithZero(program.ended(20s)));
}

}  // namespace
