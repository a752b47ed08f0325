#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "wait_until.h"
#include "x11_key_observer.h"

// After the project's headers: X's macros would hide names in them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

constexpr int kXKeyPress = KeyPress;
constexpr int kXKeyRelease = KeyRelease;
#undef KeyPress
#undef KeyRelease

void PrintTo(const KeyRelease& r, std::ostream* os) {
    *os << "{0x" << std::hex << r.virtualKey << std::dec << (r.alt ? " alt" : "") << (r.ctrl ? " ctrl" : "")
        << (r.shift ? " shift" : "") << "}";
}

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kF5 = 0x74;
constexpr uint32_t kLeftCtrl = 0xA2;
constexpr uint32_t kLeftShift = 0xA0;
constexpr uint32_t kRightShift = 0xA1;

std::string findXvfb() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t start = 0; start <= dirs.size();) {
        const size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/Xvfb";
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
}

// An X server of the test's own, a client that types into it through XTest, a focused window
// that counts what it receives, and the observer under test.
class X11KeyObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string xvfb = findXvfb();
        if (xvfb.empty()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
        }
        startServer(xvfb);
        ASSERT_FALSE(displayName_.empty()) << "Xvfb did not say which display it took";
        typist_ = XOpenDisplay(displayName_.c_str());
        ASSERT_TRUE(typist_);
        openFocusedWindow();
        // Repeats start soon, so a test can see a held key repeat without holding it for long.
        XAutoRepeatOn(typist_);
        XkbSetAutoRepeatRate(typist_, XkbUseCoreKbd, 30, 15);
        XSync(typist_, False);

        std::string problem;
        observer_ = X11KeyObserver::open(displayName_, problem);
        ASSERT_TRUE(observer_) << problem;
        observer_->setCallback([this](const KeyRelease& r) { seen_.push_back(r); });
    }

    void TearDown() override {
        observer_.reset();
        if (window_) {
            XDestroyWindow(typist_, window_);
        }
        if (typist_) {
            XCloseDisplay(typist_);
        }
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
    }

    void startServer(const std::string& xvfb) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        server_ = ::fork();
        ASSERT_GE(server_, 0);
        if (server_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
                    "320x240x24", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        ::close(fds[0]);
        if (!number.empty()) {
            displayName_ = ":" + number;
        }
    }

    void openFocusedWindow() {
        const int screen = DefaultScreen(typist_);
        window_ = XCreateSimpleWindow(typist_, RootWindow(typist_, screen), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(typist_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(typist_, window_);
        XEvent e;
        do {
            XWindowEvent(typist_, window_, StructureNotifyMask, &e);
        } while (e.type != MapNotify);
        XSetInputFocus(typist_, window_, RevertToParent, CurrentTime);
        XSync(typist_, False);
    }

    void type(KeySym sym, bool down) {
        XTestFakeKeyEvent(typist_, XKeysymToKeycode(typist_, sym), down, CurrentTime);
        XFlush(typist_);
    }

    void stroke(KeySym sym) {
        type(sym, true);
        type(sym, false);
    }

    // What the window received since the last look, counted per key code and kind.
    void drainWindow() {
        while (XPending(typist_)) {
            XEvent e;
            XNextEvent(typist_, &e);
            if (e.type == kXKeyPress) {
                ++windowPresses_[e.xkey.keycode];
            } else if (e.type == kXKeyRelease) {
                ++windowReleases_[e.xkey.keycode];
            }
        }
    }

    // Every release the observer saw before the marker key, which the test strokes last; the
    // marker's own release proves everything before it has arrived.
    std::vector<KeyRelease> releasesUntilMarker() {
        stroke(XK_m);
        EXPECT_TRUE(waitUntil(
            [&] {
                observer_->processReleases();
                drainWindow();
                return !seen_.empty() && seen_.back().virtualKey == 'M';
            },
            10s))
            << "the marker's release was not observed";
        std::vector<KeyRelease> got(seen_.begin(), seen_.end() - (seen_.empty() ? 0 : 1));
        seen_.clear();
        return got;
    }

    int windowPresses(KeySym sym) { return windowPresses_[XKeysymToKeycode(typist_, sym)]; }
    int windowReleases(KeySym sym) { return windowReleases_[XKeysymToKeycode(typist_, sym)]; }

    pid_t server_ = -1;
    std::string displayName_;
    Display* typist_ = nullptr;
    Window window_ = 0;
    std::map<unsigned, int> windowPresses_, windowReleases_;
    std::unique_ptr<X11KeyObserver> observer_;
    std::vector<KeyRelease> seen_;
};

TEST_F(X11KeyObserverTest, SeesCtrlF5AndTheFocusedWindowStillGetsEveryKey) {
    type(XK_Control_L, true);
    stroke(XK_F5);
    type(XK_Control_L, false);
    EXPECT_EQ(releasesUntilMarker(),
              (std::vector<KeyRelease>{{kF5, false, true, false}, {kLeftCtrl, false, true, false}}));
    EXPECT_EQ(windowPresses(XK_F5), 1);
    EXPECT_EQ(windowReleases(XK_F5), 1);
    EXPECT_EQ(windowPresses(XK_Control_L), 1);
    EXPECT_EQ(windowReleases(XK_Control_L), 1);
}

TEST_F(X11KeyObserverTest, SeesShiftF5WithEitherShiftKey) {
    type(XK_Shift_L, true);
    stroke(XK_F5);
    type(XK_Shift_L, false);
    type(XK_Shift_R, true);
    stroke(XK_F5);
    type(XK_Shift_R, false);
    EXPECT_EQ(releasesUntilMarker(), (std::vector<KeyRelease>{{kF5, false, false, true},
                                                              {kLeftShift, false, false, true},
                                                              {kF5, false, false, true},
                                                              {kRightShift, false, false, true}}));
    EXPECT_EQ(windowReleases(XK_F5), 2);
}

TEST_F(X11KeyObserverTest, CtrlLetGoBeforeF5LeavesAPlainF5) {
    type(XK_Control_L, true);
    type(XK_F5, true);
    type(XK_Control_L, false);
    type(XK_F5, false);
    EXPECT_EQ(releasesUntilMarker(),
              (std::vector<KeyRelease>{{kLeftCtrl, false, true, false}, {kF5, false, false, false}}));
}

TEST_F(X11KeyObserverTest, AKeyHeldThroughAutoRepeatIsReleasedOnce) {
    type(XK_Control_L, true);
    type(XK_F5, true);
    // The focused window sees the repeats; the observer must not.
    ASSERT_TRUE(waitUntil(
        [&] {
            drainWindow();
            return windowPresses(XK_F5) >= 4;
        },
        10s))
        << "the key did not repeat";
    type(XK_F5, false);
    type(XK_Control_L, false);
    const auto got = releasesUntilMarker();
    EXPECT_EQ(got, (std::vector<KeyRelease>{{kF5, false, true, false}, {kLeftCtrl, false, true, false}}));
    EXPECT_GE(windowReleases(XK_F5), 1);
}

}  // namespace
