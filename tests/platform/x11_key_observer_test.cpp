#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "wait_until.h"
#include "x11_key_observer.h"
#include "x_desktop.h"

// After the project's headers: X's macros would hide names in them.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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

// An X server of the test's own, a client that types into it through XTest, a focused window
// that counts what it receives, and the observer under test.
class X11KeyObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (findProgram("Xvfb").empty()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
        }
        server_ = std::make_unique<XvfbServer>("320x240x24");
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not say which display it took";
        typist_ = XOpenDisplay(server_->display().c_str());
        ASSERT_TRUE(typist_);
        openFocusedWindow();
        // Repeats start soon, so a test can see a held key repeat without holding it for long.
        XAutoRepeatOn(typist_);
        XkbSetAutoRepeatRate(typist_, XkbUseCoreKbd, 30, 15);
        XSync(typist_, False);

        std::string problem;
        observer_ = X11KeyObserver::open(server_->display(), problem);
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
        server_.reset();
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

    // Switches the server's keyboard layout as the user's desktop would, and waits for it.
    bool switchLayout(const std::string& layout) {
        const std::string command =
            findProgram("setxkbmap") + " -display " + server_->display() + " " + layout + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    int windowPresses(KeySym sym) { return windowPresses_[XKeysymToKeycode(typist_, sym)]; }
    int windowReleases(KeySym sym) { return windowReleases_[XKeysymToKeycode(typist_, sym)]; }

    std::unique_ptr<XvfbServer> server_;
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

TEST_F(X11KeyObserverTest, FollowsTheLayoutTheUserSwitchesTo) {
    if (findProgram("setxkbmap").empty()) {
        GTEST_SKIP() << "setxkbmap is not installed (scripts/install-deps.sh installs it)";
    }
    // The key left of W: Q in the US layout, A in the French one.
    const KeyCode keyLeftOfW = XKeysymToKeycode(typist_, XK_q);
    const auto strokeKeyLeftOfW = [&] {
        XTestFakeKeyEvent(typist_, keyLeftOfW, True, CurrentTime);
        XTestFakeKeyEvent(typist_, keyLeftOfW, False, CurrentTime);
        XFlush(typist_);
    };
    strokeKeyLeftOfW();
    ASSERT_TRUE(switchLayout("fr"));
    strokeKeyLeftOfW();
    ASSERT_TRUE(switchLayout("us"));  // the marker key is found in the layout the test started with
    strokeKeyLeftOfW();
    EXPECT_EQ(releasesUntilMarker(),
              (std::vector<KeyRelease>{
                  {'Q', false, false, false}, {'A', false, false, false}, {'Q', false, false, false}}));
}

}  // namespace
