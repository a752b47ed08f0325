#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTest>
#include <chrono>
#include <cstdio>

#include "image_difference.h"
#include "layout_fonts.h"
#include "main_form.h"
#include "media.h"
#include "parameter_fields.h"
#include "recording_message_sink.h"
#include "simulated_rig.h"
#include "x11_key_observer.h"
#include "x_desktop.h"

// Last: Xlib's macros would rename Qt's identifiers.
#include <X11/keysym.h>
#include "x_screen.h"

namespace {

using namespace std::chrono_literals;

// How each window manager is started, as a desktop session starts it.
struct WindowManager {
    const char* name;
    std::vector<std::string> arguments;
};

const WindowManager kWindowManagers[] = {
    {"openbox", {"openbox"}},   {"kwin_x11", {"kwin_x11"}},      {"xfwm4", {"xfwm4"}},
    {"metacity", {"metacity"}}, {"mutter", {"mutter", "--x11"}},
};

const WindowManager* chosen = nullptr;

// An X server of its own with the window manager on a private session bus, and the application
// on it: Qt connects to one display for its life, so each window manager is one run.
class DesktopSession : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string manager = findProgram(chosen->arguments[0]);
        const std::string bus = findProgram("dbus-run-session");
        ASSERT_FALSE(manager.empty())
            << chosen->arguments[0] << " is not installed (scripts/install-deps.sh installs it)";
        ASSERT_FALSE(bus.empty())
            << "dbus-run-session is not installed (scripts/install-deps.sh installs it)";
        server_ = std::make_unique<XvfbServer>();
        ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start";
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus of the manager's that outlives it
        x = XOpenDisplay(server_->display().c_str());
        ASSERT_NE(x, nullptr);
        std::vector<std::string> command{bus, "--", manager};
        command.insert(command.end(), chosen->arguments.begin() + 1, chosen->arguments.end());
        windowManager_ = ChildProcess(command, true);
        ASSERT_TRUE(waitForWindowManagerTakeover(x)) << chosen->name << " did not take over the screen";
        app_ = std::make_unique<QApplication>(argc_, argv_);
        substituteLayoutFonts();
        loadResources();
    }

    void TearDown() override {
        app_.reset();
        windowManager_.stop();
        if (x) {
            XCloseDisplay(x);
        }
        server_.reset();
    }

    static inline Display* x = nullptr;  // the test's own connection: the player's hands and eyes

private:
    std::unique_ptr<XvfbServer> server_;
    ChildProcess windowManager_;
    std::unique_ptr<QApplication> app_;
    int argc_ = 1;
    char name_[14] = "desktop_tests";
    char* argv_[2] = {name_, nullptr};
};

QPoint onScreen(const QWidget* window, QPoint inside = {}) {
    return onScreen(DesktopSession::x, window, inside);
}

const QColor kGameGreen(0, 255, 0);

// The stand-in game: a client of its own that asks to be fullscreen and paints solid green.
class FullscreenGame {
public:
    explicit FullscreenGame(Display* x) : x_(x) {
        window_ =
            XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 800, 600, 0, 0, kGameGreen.rgb() & 0xFFFFFF);
        XStoreName(x, window_, "game");
        XClassHint name{const_cast<char*>("game"), const_cast<char*>("Game")};
        XSetClassHint(x, window_, &name);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(x, window_, &hints);
        const Atom fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(x, window_, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&fullscreen), 1);
        XMapWindow(x, window_);
        XSync(x, False);
    }
    ~FullscreenGame() {
        XDestroyWindow(x_, window_);
        XSync(x_, False);
    }

    Window window() const { return window_; }

    // As a task bar asks for it when the player clicks the game's entry (EWMH: source 2, a pager).
    void activateFromTheTaskBar() {
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window_;
        request.xclient.message_type = XInternAtom(x_, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, DefaultRootWindow(x_), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &request);
        XFlush(x_);
    }

    bool coversTheScreen() const {
        XWindowAttributes a;
        XGetWindowAttributes(x_, window_, &a);
        const Screen* screen = DefaultScreenOfDisplay(x_);
        return a.map_state == IsViewable && a.width == WidthOfScreen(screen) &&
               a.height == HeightOfScreen(screen);
    }

private:
    Display* x_;
    Window window_ = 0;
};

// The picture as the player should see it above the game: its pixels where it has them, the
// game's green where it is see-through or cut away.
QImage pictureAboveTheGame(const FloatingPicture& floating) {
    QImage expected(floating.size(), QImage::Format_RGB32);
    expected.fill(kGameGreen);
    QPainter painter(&expected);
    if (!floating.isTranslucent()) {
        painter.setClipRegion(floating.mask());
    }
    painter.drawImage(0, 0, const_cast<FloatingPicture&>(floating).grab().toImage());
    return expected;
}

class InGameTest : public SimulatedRig {
protected:
    void SetUp() override {
        SimulatedRig::SetUp();
        Global::reset();
    }
    void TearDown() override {
        // The test's steps are left in the unit: nobody is there to answer the close prompt.
        if (form) {
            form->closeUnasked();
        }
        QApplication::closeAllWindows();
        form.reset();
        SimulatedRig::TearDown();
    }

    RecordingMessageSink messages;
    std::unique_ptr<MainForm> form;
};

constexpr uint32_t kF7 = 0x76;  // its virtual-key code

TEST_F(InGameTest, TheOverlayStaysAboveAFocusedFullscreenGameThatKeepsTheFocus) {
    const auto started = std::chrono::steady_clock::now();
    Display* x = DesktopSession::x;
    plug();
    std::string problem;
    auto keys = X11KeyObserver::open(DisplayString(x), problem);
    ASSERT_TRUE(keys) << problem;
    form = std::make_unique<MainForm>(
        environment.backend, messages,
        HotkeyServices{std::move(keys), std::make_unique<MemoryPreferencesStore>()});
    form->playSwitchSound = [] {};
    form->adjustableParameters().setDecreaseKey(MAXBRAKEFORCE, KeyType::key(false, false, false, kF7));
    form->show();
    ASSERT_TRUE(settleUntil([&] {
        return Global::currentDevice &&
               Global::currentDevice->settingsReceived == std::array<bool, 3>{true, true, true};
    }));
    SimulatedUnit& unit = *environment.simulatedUnits[0];

    // Clicked as the user clicks it: a window manager that keeps new windows from taking the
    // focus lets the window of a click just made have it.
    ASSERT_TRUE(settleUntil([&] { return form->isActiveWindow(); })) << "the main window is not active";
    const QPushButton* showOverlay = form->ui.showOverlayButton;
    clickAt(x, onScreen(showOverlay, showOverlay->rect().center()));
    ASSERT_TRUE(settleUntil([&] { return form->overlay() != nullptr; })) << "\"Show Overlay\" opened nothing";
    OverlayWindow* overlay = form->overlay();
    ASSERT_TRUE(settleUntil([&] {
        return overlay->isActiveWindow() && overlay->frameGeometry().top() < overlay->geometry().top();
    })) << "the overlay is not the active window with a title bar: active "
        << overlay->isActiveWindow() << ", frame top " << overlay->frameGeometry().top() << ", client top "
        << overlay->geometry().top();
    settleUntil([] { return false; }, 300ms);  // a late move of the manager's placing
    const QPoint picture = onScreen(overlay->picture());

    // The player starts the game and picks it in the task bar.
    FullscreenGame game(x);
    ASSERT_TRUE(settleUntil([&] { return game.coversTheScreen(); })) << "the game did not go fullscreen";
    game.activateFromTheTaskBar();
    const bool gameActive = settleUntil([&] { return activeWindow(x) == game.window(); });
    ASSERT_TRUE(gameActive) << "the game did not become the active window: " << activeWindow(x)
                            << " is, the game is " << game.window() << ", the overlay " << overlay->winId();
    const FloatingPicture& floating = *overlay->floatingPicture();
    ASSERT_TRUE(settleUntil([&] { return !overlay->hasActiveLook() && floating.isVisible(); }))
        << "the picture does not float: Qt has "
        << (overlay->isActiveWindow() ? "the overlay" : "another window") << " active";
    EXPECT_EQ(onScreen(&floating), picture) << "the picture moved";

    const QRect pictureArea(picture, floating.size());
    const auto seenAboveTheGame = [&] {
        return visiblyDifferentPixels(screenArea(x, pictureArea), pictureAboveTheGame(floating)) <
               pictureArea.width() * pictureArea.height() / 100;
    };
    const bool overlaySeen = settleUntil(seenAboveTheGame, 5s);
    EXPECT_TRUE(overlaySeen) << "the picture is not seen above the game";
    if (const QByteArray shots = qgetenv("TUNEWELL_DESKTOP_SHOTS"); !shots.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(shots));
        const Screen* screen = DefaultScreenOfDisplay(x);
        screenArea(x, QRect(0, 0, WidthOfScreen(screen), HeightOfScreen(screen)))
            .save(QString::fromLocal8Bit(shots) + "/overlay-" + chosen->name + ".png");
    }

    ASSERT_DOUBLE_EQ(form->ui.brakeMaxForce->value(), 100.0);
    typeKey(x, XK_F7, true);
    typeKey(x, XK_F7, false);
    const bool stepped = settleUntil([&] { return form->ui.brakeMaxForce->value() == 99.0; });
    settleUntil([] { return false; }, 500ms);  // time for a second step, which must not come
    const bool steppedOnce = stepped && form->ui.brakeMaxForce->value() == 99.0;
    EXPECT_TRUE(steppedOnce) << "the brake force reads " << form->ui.brakeMaxForce->value();
    EXPECT_TRUE(settleUntil([&] { return unit.unitChannel(1).DeadZoneMax == 100; }))
        << "the unit did not get the report";
    EXPECT_TRUE(settleUntil(seenAboveTheGame, 5s)) << "the picture with the new value is not seen";
    const bool gameKeptFocus = activeWindow(x) == game.window() && !overlay->hasActiveLook();
    EXPECT_TRUE(gameKeptFocus) << "the repainted overlay took the focus";
    const QRect banner(picture + QPoint(100, 20), QSize(400, 60));
    const QImage bannerFloating = screenArea(x, banner);

    // The player clicks the picture: the dialog is back, active, around the picture in its place.
    clickAt(x, picture + QPoint(300, 50));
    const bool activeLook = settleUntil([&] {
        return overlay->hasActiveLook() && activeWindow(x) == overlay->winId() && !floating.isVisible() &&
               overlay->frameGeometry().top() < overlay->geometry().top();
    });
    EXPECT_TRUE(activeLook) << "a click on the picture did not bring the active overlay";
    EXPECT_TRUE(overlay->scalePanel()->isVisible());
    const bool inPlace = settleUntil([&] { return onScreen(overlay->picture()) == picture; }, 5s);
    EXPECT_TRUE(inPlace) << "the picture moved to " << onScreen(overlay->picture()).x() << ", "
                         << onScreen(overlay->picture()).y();
    EXPECT_TRUE(
        settleUntil([&] { return visiblyDifferentPixels(screenArea(x, banner), bannerFloating) == 0; }, 5s))
        << "the active overlay is not seen in the picture's place";

    // Back to the game, picked twice: the manager raises it again while the picture floats.
    for (int pick = 1; pick <= 2; ++pick) {
        SCOPED_TRACE(pick == 1 ? "the game picked again" : "the game picked while the picture floats");
        game.activateFromTheTaskBar();
        EXPECT_TRUE(settleUntil([&] {
            return activeWindow(x) == game.window() && floating.isVisible() && onScreen(&floating) == picture;
        })) << "the picture does not float in its place";
        settleUntil([] { return false; }, 300ms);  // time for the manager's restacking
        EXPECT_TRUE(settleUntil(seenAboveTheGame, 5s)) << "the picture is not seen above the game";
    }

    const auto yes = [](bool b) { return b ? "yes" : "no"; };
    std::printf(
        "[ %s ] key steps once: %s | overlay seen above the game: %s | game keeps the focus: %s | "
        "click brings the active look in place: %s | %.1f s\n",
        chosen->name, yes(steppedOnce), yes(overlaySeen), yes(gameKeptFocus), yes(activeLook && inPlace),
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (const WindowManager& manager : kWindowManagers) {
        if (argc == 2 && std::string(argv[1]) == manager.name) {
            chosen = &manager;
        }
    }
    if (!chosen) {
        std::fprintf(stderr,
                     "usage: desktop_tests WINDOW_MANAGER (openbox, kwin_x11, xfwm4, metacity, mutter)\n");
        return 2;
    }
    ::testing::AddGlobalTestEnvironment(new DesktopSession);
    return RUN_ALL_TESTS();
}
