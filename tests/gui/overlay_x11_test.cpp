#include <gtest/gtest.h>

#include <QApplication>
#include <QSet>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "hotkey_dialog.h"
#include "image_difference.h"
#include "layout_fonts.h"
#include "main_form.h"
#include "media.h"
#include "parameter_fields.h"
#include "recording_message_sink.h"
#include "scroll_reach.h"
#include "simulated_rig.h"
#include "x11_key_observer.h"
#include "x_desktop.h"

// Last: Xlib's macros would rename Qt's identifiers.
#include <X11/keysym.h>
#include "x_screen.h"

void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}

namespace {

using namespace std::chrono_literals;

constexpr int kWindowBound = 20000;  // ms

// One X server for the whole program, with a window manager when one is installed, and the
// application on it: Qt connects to one display for its life.
class X11Desktop : public ::testing::Environment {
public:
    void SetUp() override {
        server_ = std::make_unique<XvfbServer>();
        if (server_->display().empty()) {
            return;
        }
        ::setenv("DISPLAY", server_->display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        x = XOpenDisplay(server_->display().c_str());
        if (const std::string openbox = findProgram("openbox"); !openbox.empty()) {
            windowManager_ = ChildProcess({openbox});
            waitForWindowManagerTakeover(x);
        }
        app_ = std::make_unique<QApplication>(argc_, argv_);
        substituteLayoutFonts();
        loadResources();
    }

    void TearDown() override {
        app_.reset();
        compositor.stop();
        windowManager_.stop();
        if (x) {
            XCloseDisplay(x);
        }
        server_.reset();
    }

    static bool available() { return x != nullptr; }
    static const std::string& display() { return instance->server_->display(); }

    static bool windowManagerRunning() { return ::windowManagerRunning(x); }

    static bool compositorRunning() {
        return XGetSelectionOwner(x, XInternAtom(x, "_NET_WM_CM_S0", False)) != 0;
    }

    // Starts or stops xcompmgr; false when it is not installed.
    static bool setCompositor(bool on) {
        if (!on) {
            instance->compositor.stop();
            return waitUntil([] { return !compositorRunning(); });
        }
        const std::string xcompmgr = findProgram("xcompmgr");
        if (xcompmgr.empty()) {
            return false;
        }
        instance->compositor = ChildProcess({xcompmgr});
        return waitUntil([] { return compositorRunning(); });
    }

    static inline Display* x = nullptr;  // the test's own connection, apart from Qt's
    static inline X11Desktop* instance = nullptr;

private:
    std::unique_ptr<XvfbServer> server_;
    ChildProcess windowManager_;
    ChildProcess compositor;
    std::unique_ptr<QApplication> app_;
    int argc_ = 1;
    char name_[18] = "overlay_x11_tests";
    char* argv_[2] = {name_, nullptr};
};

[[maybe_unused]] const auto* const desktop = [] {
    auto* d = new X11Desktop;
    X11Desktop::instance = d;
    ::testing::AddGlobalTestEnvironment(d);
    return d;
}();

QPoint onScreen(const QWidget* window, QPoint inside) {
    return onScreen(X11Desktop::x, window, inside);
}

// What the screen shows, as composited.
QImage screenArea(QRect area) {
    return screenArea(X11Desktop::x, area);
}

// The area once a picture is painted there: a window reaches the screen with its plain background
// first, and on a loaded machine its first paint may follow a while later.
QImage paintedScreenArea(QRect area) {
    QImage shown;
    EXPECT_TRUE(settleUntil([&] {
        shown = screenArea(area);
        QImage plain(shown.size(), shown.format());
        plain.fill(shown.pixel(0, 0));
        return shown != plain;
    })) << "nothing was painted there";
    return shown;
}

// Whether the screen comes to show `expected` there: a window mapped or moved shows its plain
// background until its paint arrives.
bool comesToShow(QRect area, const QImage& expected) {
    return settleUntil([&] { return visiblyDifferentPixels(screenArea(area), expected) == 0; });
}

QRgb screenPixel(QPoint at) {
    return screenArea(QRect(at, QSize(1, 1))).pixel(0, 0);
}

const QColor kGameColour(255, 0, 255);

// A window of a colour nothing else has, behind the overlay, standing in for the game.
std::unique_ptr<QWidget> showGame() {
    auto game = std::make_unique<QWidget>();
    QPalette palette = game->palette();
    palette.setColor(QPalette::Window, kGameColour);
    game->setPalette(palette);
    game->setAutoFillBackground(true);
    game->setWindowTitle("game");
    game->setGeometry(0, 0, 1200, 1000);
    game->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(game.get(), kWindowBound));
    return game;
}

// The user clicks the picture floating above the game, in its banner.
void clickThePicture(const OverlayWindow& overlay) {
    clickAt(X11Desktop::x, overlay.floatingPicture()->geometry().topLeft() + QPoint(300, 50));
}

// An overlay showing 12.5 in its rows, placed over the game as the window manager places it (by
// its client area), and shown.
struct ShownOverlay {
    ShownOverlay() {
        overlay.setGeometry(QRect(QPoint(101, 80), overlay.size()));
        overlay.show();
    }
    AdjustableParameters parameters;
    MemoryPreferencesStore store;
    Preferences preferences{parameters, store};
    OverlayWindow overlay{parameters, preferences, [](KeyEventType) { return 12.5f; }};
};

class OverlayLooksTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!X11Desktop::available()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
        }
        if (!X11Desktop::setCompositor(GetParam())) {
            GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps.sh installs it)";
        }
    }
    void TearDown() override { X11Desktop::setCompositor(false); }
};

// Points of the screen that show the overlay's plain background while it is active and the game
// while it is not: beside the picture, and within the picture's box below its rows.
struct SeeThroughPoints {
    explicit SeeThroughPoints(const OverlayWindow& overlay)
        : beside(onScreen(&overlay, QPoint(5, 5))),
          belowTheRows(onScreen(&overlay, overlay.picture()->pos() + QPoint(300, 700))) {}
    bool showTheGame() const {
        return screenPixel(beside) == kGameColour.rgb() && screenPixel(belowTheRows) == kGameColour.rgb();
    }
    bool showTheOverlay() const {
        return screenPixel(beside) != kGameColour.rgb() && screenPixel(belowTheRows) != kGameColour.rgb();
    }
    QPoint beside, belowTheRows;
};

// Where the floating picture's top-left corner is on the screen, as the X server has it.
QPoint floatingAt(const OverlayWindow& overlay) {
    return onScreen(overlay.floatingPicture(), QPoint());
}

TEST_P(OverlayLooksTest, AnotherActiveWindowMakesItBorderlessAndSeeThroughWithoutMovingThePicture) {
    const auto game = showGame();
    ShownOverlay shown;
    OverlayWindow& overlay = shown.overlay;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&overlay, kWindowBound));
    EXPECT_EQ(overlay.isTranslucent(), GetParam());

    const QPoint pictureCorner = overlay.picture()->pos();
    const SeeThroughPoints seeThrough(overlay);
    const QPoint picture = onScreen(&overlay, pictureCorner);
    const QRect banner(picture + QPoint(100, 20), QSize(400, 60));
    ASSERT_TRUE(settleUntil([&] { return seeThrough.showTheOverlay(); }));
    const QImage bannerActive = paintedScreenArea(banner);

    game->activateWindow();
    ASSERT_TRUE(settleUntil([&] { return !overlay.hasActiveLook() && seeThrough.showTheGame(); }))
        << "the background did not become see-through";
    EXPECT_FALSE(overlay.scalePanel()->isVisible());
    EXPECT_TRUE(settleUntil([&] { return floatingAt(overlay) == picture; })) << "the picture moved";
    EXPECT_TRUE(comesToShow(banner, bannerActive)) << "the picture changed";

    // Repaints leave the game active.
    for (int i = 0; i < 5; ++i) {
        overlay.refresh();
        QApplication::processEvents();
    }
    EXPECT_TRUE(settleUntil([&] { return QApplication::activeWindow() == game.get(); }));
    EXPECT_FALSE(overlay.hasActiveLook());

    clickThePicture(overlay);
    ASSERT_TRUE(settleUntil([&] { return overlay.hasActiveLook() && seeThrough.showTheOverlay(); }))
        << "the background stayed see-through";
    EXPECT_TRUE(overlay.scalePanel()->isVisible());
    EXPECT_TRUE(settleUntil([&] { return onScreen(&overlay, pictureCorner) == picture; }))
        << "the picture moved";
    EXPECT_TRUE(comesToShow(banner, bannerActive)) << "the picture changed";
}

// A compositor started or stopped while the overlay is open: the inactive overlay shows the game
// around the picture either way, see-through with one and cut to the picture without one.
TEST_P(OverlayLooksTest, FollowsACompositorThatStartsOrStopsWhileItIsOpen) {
    const bool composited = GetParam();
    const auto game = showGame();
    ShownOverlay shown;
    OverlayWindow& overlay = shown.overlay;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&overlay, kWindowBound));
    const SeeThroughPoints seeThrough(overlay);
    const QRect banner(onScreen(&overlay, overlay.picture()->pos()) + QPoint(100, 20), QSize(400, 60));
    ASSERT_TRUE(settleUntil([&] { return seeThrough.showTheOverlay(); }));
    const QImage bannerShown = paintedScreenArea(banner);
    game->activateWindow();
    ASSERT_TRUE(settleUntil([&] { return !overlay.hasActiveLook() && seeThrough.showTheGame(); }));

    for (const bool running : {!composited, composited}) {
        SCOPED_TRACE(running ? "the compositor started" : "the compositor stopped");
        ASSERT_TRUE(X11Desktop::setCompositor(running));
        EXPECT_TRUE(settleUntil([&] { return overlay.isTranslucent() == running; }))
            << "the overlay did not notice";
        EXPECT_EQ(overlay.floatingPicture()->mask().isEmpty(), running)
            << "see-through by the compositor, else cut";
        EXPECT_TRUE(settleUntil([&] { return seeThrough.showTheGame(); }))
            << "the background around the picture hides the game";
        EXPECT_TRUE(comesToShow(banner, bannerShown)) << "the picture changed";

        clickThePicture(overlay);
        EXPECT_TRUE(settleUntil([&] { return overlay.hasActiveLook() && seeThrough.showTheOverlay(); }))
            << "the active overlay is not opaque";
        game->activateWindow();
        EXPECT_TRUE(settleUntil([&] { return !overlay.hasActiveLook() && seeThrough.showTheGame(); }))
            << "the inactive overlay hides the game";
    }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutCompositor, OverlayLooksTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Composited" : "Masked"; });

// The user drags a window as with a mouse, through the window manager: the button goes down at
// `from`, the pointer moves to `to` over about a second, as a hand does, and the button comes up.
// With Alt held the manager moves the window from wherever the pointer grabs it.
void dragWithThePointer(QPoint from, QPoint to, bool withAlt) {
    Display* x = X11Desktop::x;
    const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L);
    if (withAlt) {
        XTestFakeKeyEvent(x, alt, True, CurrentTime);
    }
    XTestFakeMotionEvent(x, -1, from.x(), from.y(), CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XFlush(x);
    constexpr int kSteps = 25;
    for (int step = 1; step <= kSteps; ++step) {
        const QPoint at = from + (to - from) * step / kSteps;
        XTestFakeMotionEvent(x, -1, at.x(), at.y(), CurrentTime);
        XFlush(x);
        settleUntil([] { return false; }, 40ms);  // the hand's pace, the window's events served
    }
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    if (withAlt) {
        XTestFakeKeyEvent(x, alt, False, CurrentTime);
    }
    XFlush(x);
}

struct DragCase {
    const char* what;
    bool withAlt;
    QPoint by;
};

class OverlayDragTest : public ::testing::TestWithParam<DragCase> {
protected:
    void SetUp() override {
        if (!X11Desktop::available()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
        }
        if (!X11Desktop::windowManagerRunning()) {
            GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
        }
    }
};

// Where the user leaves the overlay it stays, in both looks.
TEST_P(OverlayDragTest, TheWindowManagersMoveKeepsThePictureWhereTheUserLeftIt) {
    const DragCase& drag = GetParam();
    const auto game = showGame();
    ShownOverlay shown;
    OverlayWindow& overlay = shown.overlay;
    ASSERT_TRUE(QTest::qWaitForWindowActive(&overlay, kWindowBound));
    const QPoint pictureCorner = overlay.picture()->pos();
    ASSERT_TRUE(settleUntil([&] { return overlay.frameGeometry().top() < overlay.geometry().top(); }))
        << "the window manager gave the overlay no title bar";
    // Let a late move of the window manager's placing pass.
    settleUntil([] { return false; }, 500ms);
    const QPoint before = onScreen(&overlay, pictureCorner);

    const QRect frame = overlay.frameGeometry();
    const QPoint grip = drag.withAlt
                            ? onScreen(&overlay, pictureCorner + QPoint(300, 400))
                            : QPoint(frame.center().x(), (frame.top() + overlay.geometry().top()) / 2);
    dragWithThePointer(grip, grip + drag.by, drag.withAlt);
    const QPoint expected = before + drag.by;
    const bool activeAgain = settleUntil([&] { return overlay.hasActiveLook(); });
    settleUntil([&] { return false; }, 1500ms);  // longer than any look change settles
    const QPoint afterDrag = onScreen(&overlay, pictureCorner);

    game->activateWindow();
    EXPECT_TRUE(settleUntil([&] { return !overlay.hasActiveLook(); }));
    settleUntil([&] { return false; }, 1500ms);
    const QPoint inactive = floatingAt(overlay);

    clickThePicture(overlay);
    EXPECT_TRUE(settleUntil([&] { return overlay.hasActiveLook(); }));
    settleUntil([&] { return false; }, 1500ms);
    const QPoint activeAgainAfter = onScreen(&overlay, pictureCorner);

    std::printf(
        "[ %s ] picture at (%d, %d) before the drag by (%d, %d); after it (%d, %d) active, "
        "(%d, %d) inactive, (%d, %d) active again\n",
        drag.what, before.x(), before.y(), drag.by.x(), drag.by.y(), afterDrag.x(), afterDrag.y(),
        inactive.x(), inactive.y(), activeAgainAfter.x(), activeAgainAfter.y());
    EXPECT_TRUE(activeAgain) << "the overlay did not become active again after the drag";
    EXPECT_EQ(afterDrag, expected) << "the overlay jumped after the drag";
    EXPECT_EQ(inactive, expected) << "the picture moved when another window became active";
    EXPECT_EQ(activeAgainAfter, expected) << "the picture moved when the overlay became active again";
}

INSTANTIATE_TEST_SUITE_P(ByTitleBarAndAltDrag, OverlayDragTest,
                         ::testing::Values(DragCase{"title bar", false, QPoint(240, 130)},
                                           DragCase{"Alt drag", true, QPoint(-70, 150)}),
                         [](const auto& info) { return info.param.withAlt ? "AltDrag" : "TitleBar"; });

// A key captured in the dialog is named by the layout in use, as the key observer names its
// releases, also after the user switched layouts.
TEST(HotkeyDialogX11Test, CapturesAKeyByTheLayoutTheUserSwitchedTo) {
    if (!X11Desktop::available()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    }
    const std::string setxkbmap = findProgram("setxkbmap");
    if (setxkbmap.empty()) {
        GTEST_SKIP() << "setxkbmap is not installed (scripts/install-deps.sh installs it)";
    }
    const auto switchLayout = [&](const char* layout) {
        const std::string command = setxkbmap + " -display " + X11Desktop::display() + " " + layout;
        return std::system(command.c_str()) == 0;
    };
    Display* x = X11Desktop::x;
    const KeyCode keyLeftOfW = XKeysymToKeycode(x, XK_q);  // Q in the US layout, A in the French one
    AdjustableParameters parameters;
    MemoryPreferencesStore store;
    Preferences preferences(parameters, store);
    RecordingMessageSink messages;
    HotkeyDialog dialog(parameters, preferences, messages);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog, kWindowBound));
    QLineEdit* box = dialog.row(MAXBRAKEFORCE).decrease;
    box->setFocus();
    const auto captured = [&](const QString& name) {
        // The first keys after the dialog is mapped can reach the server before the focus does.
        for (int attempt = 0; attempt < 5; ++attempt) {
            XTestFakeKeyEvent(x, keyLeftOfW, True, CurrentTime);
            XTestFakeKeyEvent(x, keyLeftOfW, False, CurrentTime);
            XFlush(x);
            if (settleUntil([&] { return box->text() == name; }, 1s)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(captured("Q")) << box->text().toStdString();
    ASSERT_TRUE(switchLayout("fr"));
    EXPECT_TRUE(captured("A")) << box->text().toStdString();
    ASSERT_TRUE(switchLayout("us"));
    EXPECT_TRUE(captured("Q")) << box->text().toStdString();
}

// A simulated unit, the main window on the test's X server, and a typist that is another client.
class HotkeyLoopTest : public SimulatedRig {
protected:
    void SetUp() override {
        if (!X11Desktop::available()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
        }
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

    void type(KeySym sym, bool down) { typeKey(X11Desktop::x, sym, down); }

    void strokeCtrlF5() {
        type(XK_Control_L, true);
        type(XK_F5, true);
        type(XK_F5, false);
        type(XK_Control_L, false);
    }

    RecordingMessageSink messages;
    std::unique_ptr<MainForm> form;
};

TEST_F(HotkeyLoopTest, AKeyBoundInTheDialogAndReleasedElsewhereChangesTheBrakeAndTheOverlay) {
    plug();
    std::string problem;
    auto keys = X11KeyObserver::open(X11Desktop::display(), problem);
    ASSERT_TRUE(keys) << problem;
    form = std::make_unique<MainForm>(
        environment.backend, messages,
        HotkeyServices{std::move(keys), std::make_unique<MemoryPreferencesStore>()});
    form->playSwitchSound = [] {};
    form->show();
    ASSERT_TRUE(settleUntil([&] {
        return Global::currentDevice &&
               Global::currentDevice->settingsReceived == std::array<bool, 3>{true, true, true};
    }));
    SimulatedUnit& unit = *environment.simulatedUnits[0];
    ASSERT_DOUBLE_EQ(form->ui.brakeMaxForce->value(), 100.0);

    // Bound in the dialog with the real keyboard.
    form->ui.hotkeysButton->click();
    HotkeyDialog* dialog = form->hotkeyDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog, kWindowBound));
    QLineEdit* box = dialog->row(MAXBRAKEFORCE).decrease;
    box->setFocus();
    // The first keys after the dialog is mapped can reach the server before the focus does.
    bool captured = false;
    for (int attempt = 0; attempt < 5 && !captured; ++attempt) {
        strokeCtrlF5();
        captured = settleUntil([&] { return box->text() == "CTRL + F5"; }, 1s);
    }
    ASSERT_TRUE(captured) << box->text().toStdString();
    EXPECT_DOUBLE_EQ(form->ui.brakeMaxForce->value(), 100.0) << "a binding acted in the dialog";
    // The observer holds a release back a moment to tell it from a repeat; a user's click on the
    // button comes later than that, and so must the test's.
    settleUntil([] { return false; }, 300ms);
    dialog->saveButton()->click();
    ASSERT_TRUE(settleUntil([&] { return form->hotkeyDialog() == nullptr; }));

    form->ui.showOverlayButton->click();
    OverlayWindow* overlay = form->overlay();
    ASSERT_NE(overlay, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(overlay, kWindowBound));

    // Another client's window takes the focus, as a game would.
    Display* x = X11Desktop::x;
    const Window game = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(x, game);
    XSync(x, False);
    ASSERT_TRUE(settleUntil([&] {
        XWindowAttributes a;
        XGetWindowAttributes(x, game, &a);
        if (a.map_state == IsViewable) {
            XSetInputFocus(x, game, RevertToParent, CurrentTime);
            XSync(x, False);
        }
        return QApplication::activeWindow() == nullptr && !overlay->hasActiveLook();
    }));
    const QRect firstValue(onScreen(overlay, overlay->picture()->pos() + QPoint(330, 105)), QSize(280, 99));
    ASSERT_TRUE(settleUntil([] { return true; }, 200ms));
    const QImage shownBefore = screenArea(firstValue);

    ASSERT_EQ(unit.unitChannel(1).DeadZoneMax, 0);
    strokeCtrlF5();
    ASSERT_TRUE(settleUntil([&] { return form->ui.brakeMaxForce->value() == 99.0; }))
        << "the release did not step the editor";
    EXPECT_TRUE(settleUntil([&] { return unit.unitChannel(1).DeadZoneMax == 100; }))
        << "the unit did not get the report";
    EXPECT_FLOAT_EQ(keyConfigValue(MAXBRAKEFORCE, Global::currentDevice.get()), 99.0f);
    EXPECT_TRUE(settleUntil([&] {
        return visiblyDifferentPixels(screenArea(firstValue), shownBefore) > 100;
    })) << "the overlay still shows the old value";
    XDestroyWindow(x, game);
}

// Counts the paints of one window's widgets, and which of them were painted.
class PaintCount : public QObject {
public:
    explicit PaintCount(const QWidget* window) : window_(window) { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            ++count;
            painted.insert(watched);
        }
        return false;
    }

    int count = 0;
    QSet<QObject*> painted;

private:
    const QWidget* window_;
};

struct CoverCase {
    const char* what;
    bool composited;
    bool fullscreenGame;  // else a plain window laid over the whole screen
};

void PrintTo(const CoverCase& c, std::ostream* os) {
    *os << c.what;
}

// A simulated unit streaming its readings into the main window on the test's X server.
class CoveredWindowTest : public SimulatedRig, public ::testing::WithParamInterface<CoverCase> {
protected:
    void SetUp() override {
        if (!X11Desktop::available()) {
            GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
        }
        if (GetParam().fullscreenGame && !X11Desktop::windowManagerRunning()) {
            GTEST_SKIP() << "openbox is not installed (scripts/install-deps.sh installs it)";
        }
        if (!X11Desktop::setCompositor(GetParam().composited)) {
            GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps.sh installs it)";
        }
        SimulatedRig::SetUp();
        Global::reset();
    }
    void TearDown() override {
        if (cover) {
            XDestroyWindow(X11Desktop::x, cover);
            XSync(X11Desktop::x, False);
        }
        form.reset();
        SimulatedRig::TearDown();
        X11Desktop::setCompositor(false);
    }

    // Another client's window over the whole screen: a game asking its window manager for the
    // fullscreen state, or one that places itself there.
    void coverTheScreen(bool fullscreenGame) {
        Display* x = X11Desktop::x;
        const Screen* screen = DefaultScreenOfDisplay(x);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = !fullscreenGame;
        attributes.background_pixel = BlackPixelOfScreen(screen);
        cover = XCreateWindow(x, DefaultRootWindow(x), 0, 0, static_cast<unsigned>(WidthOfScreen(screen)),
                              static_cast<unsigned>(HeightOfScreen(screen)), 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
        if (fullscreenGame) {
            const Atom fullscreen = XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False);
            XChangeProperty(x, cover, XInternAtom(x, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&fullscreen), 1);
        }
        XMapRaised(x, cover);
        XSync(x, False);
    }

    // The readings the window has taken from the unit so far: they tell it still reads.
    static int32_t clutchReading() { return Global::currentDevice->clutchChannel.ChannelValue; }

    RecordingMessageSink messages;
    std::unique_ptr<MainForm> form;
    Window cover = 0;
};

// Shows the window, silent, and waits until it has the unit's settings.
bool showWithItsUnit(MainForm& form) {
    form.playSwitchSound = [] {};
    form.show();
    return QTest::qWaitForWindowExposed(&form, kWindowBound) && settleUntil([] {
               return Global::currentDevice &&
                      Global::currentDevice->settingsReceived == std::array<bool, 3>{true, true, true};
           });
}

// While the window is covered the readings, an edit and the data rate go on, and it paints
// nothing; seen again, it paints once what changed meanwhile.
TEST_P(CoveredWindowTest, PaintsNothingWhileCoveredAndRepaintsWhenSeenAgain) {
    const auto unit = plug(1000);
    form = std::make_unique<MainForm>(environment.backend, messages);
    ASSERT_TRUE(showWithItsUnit(*form));
    PaintCount paints(form.get());
    ASSERT_TRUE(settleUntil([&] { return paints.painted.contains(form->ui.clutchDeadZoneGraph); }))
        << "the moving readings are not painted while the window is seen";

    coverTheScreen(GetParam().fullscreenGame);
    if (GetParam().fullscreenGame) {
        ASSERT_TRUE(settleUntil([&] { return activeWindow(X11Desktop::x) == cover; }))
            << "the window manager did not activate the game";
    }
    // What was on its way when the cover came may still be painted; then a second of readings
    // with no paint at all.
    const auto quietSecond = [&] {
        const int before = paints.count;
        const int32_t reading = clutchReading();
        bool moved = false;
        settleUntil([&] { return paints.count != before; }, 1s);
        moved = clutchReading() != reading;
        return paints.count == before && moved;
    };
    ASSERT_TRUE(settleUntil(quietSecond)) << "the covered window kept painting";

    form->ui.brakeMaxForce->stepBy(-1);
    paints.painted.clear();
    EXPECT_TRUE(quietSecond()) << "a covered window painted an edit";
    EXPECT_TRUE(settleUntil([&] { return unit->unitChannel(1).DeadZoneMax == 100; }))
        << "the edit did not reach the unit";

    XDestroyWindow(X11Desktop::x, cover);
    XSync(X11Desktop::x, False);
    cover = 0;
    EXPECT_TRUE(settleUntil([&] {
        return paints.painted.contains(form->ui.layoutPage) &&
               paints.painted.contains(form->ui.brakeMaxForce) &&
               paints.painted.contains(form->ui.clutchDeadZoneGraph);
    })) << "the window was not painted when seen again";
    // Counted while covered too: a second's worth of the unit's 1000 reports.
    const QString rate = form->ui.dataRateLabel->text();
    EXPECT_GT(rate.section(QLatin1Char(' '), -1).toInt(), 500) << rate.toStdString();
}

INSTANTIATE_TEST_SUITE_P(CoveredBy, CoveredWindowTest,
                         ::testing::Values(CoverCase{"a window over it, no compositor", false, false},
                                           CoverCase{"a fullscreen game, no compositor", false, true},
                                           CoverCase{"a fullscreen game, composited", true, true}),
                         [](const auto& info) {
                             return std::string(info.param.fullscreenGame ? "FullscreenGame"
                                                                          : "WindowOverIt") +
                                    (info.param.composited ? "Composited" : "");
                         });

}  // namespace

namespace {

class SmallWindowTest : public SimulatedRig {
protected:
    void SetUp() override {
        if (!X11Desktop::available() || !X11Desktop::windowManagerRunning()) {
            GTEST_SKIP() << "Xvfb or openbox is not installed (scripts/install-deps.sh installs them)";
        }
        SimulatedRig::SetUp();
        Global::reset();
    }
    void TearDown() override {
        form.reset();
        SimulatedRig::TearDown();
    }

    RecordingMessageSink messages;
    std::unique_ptr<MainForm> form;
};

// A window the player made smaller than the layout, under a window manager that frames it.
TEST_F(SmallWindowTest, ResizedTo1000x650ItScrollsToEveryControl) {
    plug(1000);
    form = std::make_unique<MainForm>(environment.backend, messages);
    ASSERT_TRUE(showWithItsUnit(*form));
    form->resize(1000, 650);
    ASSERT_TRUE(settleUntil([&] { return form->size() == QSize(1000, 650); }))
        << "the window manager kept the window at " << form->width() << "x" << form->height();
    EXPECT_TRUE(form->ui.layoutArea->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(form->ui.layoutArea->verticalScrollBar()->isVisible());
    EXPECT_GT(scrollToEveryControl(*form), 80);
}

}  // namespace
