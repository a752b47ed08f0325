/*
 * Tests OverlayWindow with gtest and QTest. Each test gets a fresh fixture: adjustable parameters,
 * preferences backed by an in-memory store, and a value callback that records every KeyEventType
 * it is asked for and returns a settable float. The tests open the dialog, then check its layout
 * and fonts, how the scale bar is read and stored, what a refresh asks for and paints, and how the
 * dialog swaps to a frameless floating picture while another window is active.
 */
#include "overlay_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <limits>
#include <set>

#include "image_difference.h"
#include "layout_fonts.h"
#include "media.h"

namespace {

class OverlayWindowTest : public ::testing::Test {
protected:
    void SetUp() override { loadResources(); }

    // Resetting the unique_ptr destroys any earlier overlay, so a test can call open() again, as
    // the clamping loop does. EXPECT rather than ASSERT lets open() return the window even if
    // activation times out.
    OverlayWindow& open() {
        // The callback logs each requested type into asked and returns the fixture's current
        // value. Changing value between refreshes therefore changes what is painted.
        overlay = std::make_unique<OverlayWindow>(parameters, preferences, [this](KeyEventType type) {
            asked.insert(type);
            return value;
        });
        overlay->show();
        overlay->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(overlay.get()));
        return *overlay;
    }

    // Another window, standing in for the game, takes the focus.
    bool activateGame() {
        // The plain QWidget only serves as a second top-level window that can take the focus away
        // from the overlay.
        game.show();
        game.activateWindow();
        return QTest::qWaitForWindowActive(&game);
    }

    // What the picture shows, painted afresh.
    QImage picture() const { return overlay->picture()->grab().toImage(); }

    AdjustableParameters parameters;
    MemoryPreferencesStore store;
    Preferences preferences{parameters, store};
    // NaN is the starting value, and the refresh test expects a NaN picture to match the one
    // painted at opening.
    float value = std::numeric_limits<float>::quiet_NaN();
    std::set<KeyEventType> asked;
    std::unique_ptr<OverlayWindow> overlay;
    QWidget game;
};

TEST_F(OverlayWindowTest, IsLaidOutAsAnAlwaysOnTopDialogWithItsScaleBar) {
    OverlayWindow& o = open();
    EXPECT_EQ(o.windowTitle(), "Quorvane Overlay");
    EXPECT_EQ(o.size(), QSize(689, 904));
    EXPECT_TRUE(o.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(o.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(o.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(o.picture()->objectName(), "pictureBox1");
    EXPECT_EQ(o.picture()->geometry(), QRect(28, 13, 617, 821));
    EXPECT_EQ(o.scalePanel()->objectName(), "pan_scale");
    EXPECT_EQ(o.scalePanel()->geometry(), QRect(28, 840, 617, 40));
    EXPECT_TRUE(o.scalePanel()->isVisible());
    EXPECT_EQ(o.scaleBar()->objectName(), "hScrollBar1");
    EXPECT_EQ(o.scaleBar()->geometry(), QRect(60, 10, 494, 21));
    EXPECT_EQ(o.scaleBar()->minimum(), 25);
    EXPECT_EQ(o.scaleBar()->maximum(), 100);
    EXPECT_EQ(o.scaleBar()->pageStep(), 10);
    EXPECT_EQ(o.scaleLabel()->objectName(), "l_scaleperc");
    EXPECT_EQ(o.scaleLabel()->pos(), QPoint(557, 10));
    EXPECT_EQ(o.scalePanel()->findChild<QLabel*>("label2")->text(), "Scale:");
}

// The main window's sans-serif face, not a serif one, on every text of the overlay.
TEST_F(OverlayWindowTest, SpeaksInTheWindowsSansSerifFace) {
    OverlayWindow& o = open();
    const QString window = QFontInfo(dialogFont()).family();
    // If the dialog font resolved to the serif family, the checks below would pass without meaning
    // anything, so the test stops here.
    ASSERT_NE(window, QFontInfo(QFont(QStringLiteral("serif"))).family());
    EXPECT_EQ(QFontInfo(o.font()).family(), window);
    for (const QLabel* label : o.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(QFontInfo(label->font()).family(), window);
    }
}

TEST_F(OverlayWindowTest, AFirstOpeningStoresTheFullScale) {
    OverlayWindow& o = open();
    EXPECT_EQ(o.scaleBar()->value(), 100);
    EXPECT_EQ(o.scaleLabel()->text(), "100%");
    // The store's optional values stay empty until something is written, so this proves the
    // opening itself wrote the scale.
    ASSERT_TRUE(store.values.has_value());
    EXPECT_EQ(store.values->at("GUI_SCALE").toDword(), 100u);
}

TEST_F(OverlayWindowTest, TakesTheStoredScaleClampedIntoTheBarsRange) {
    // Values below 25 rise to the bar's minimum, and values above 100 fall to its maximum.
    // 4000000000 is larger than any int, yet it still shows as 100.
    const std::pair<uint32_t, int> cases[] = {{50, 50},   {25, 25},   {10, 25},
                                              {104, 100}, {109, 100}, {4000000000u, 100}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(stored);
        // The scale is stored before open(), so the new window reads it at construction. Each
        // iteration replaces the previous window.
        preferences.setGuiScale(stored);
        OverlayWindow& o = open();
        EXPECT_EQ(o.scaleBar()->value(), shown);
        EXPECT_EQ(o.scaleLabel()->text(), QString::number(shown) + "%");
    }
}

TEST_F(OverlayWindowTest, ScrollingRepaintsAtTheNewScaleAndStoresIt) {
    OverlayWindow& o = open();
    const QImage full = picture();
    // setValue updates the label, the preferences and the store before it returns, so the checks
    // need no wait.
    o.scaleBar()->setValue(50);
    EXPECT_EQ(o.scaleLabel()->text(), "50%");
    EXPECT_EQ(preferences.guiScale(), 50u);
    EXPECT_EQ(store.values->at("GUI_SCALE").toDword(), 50u);
    const QImage half = picture();
    // The banner is 300 x 50 now: what was at its bottom right corner is now past it.
    EXPECT_EQ(half.pixel(150, 25), full.pixel(300, 50));
    // At half scale, (320, 60) lies beyond the shrunken content, so it no longer matches the
    // full-size pixel there.
    EXPECT_NE(half.pixel(320, 60), full.pixel(320, 60));
}

TEST_F(OverlayWindowTest, ARefreshAsksForTheShownParametersOnly) {
    OverlayWindow& o = open();
    // Clearing asked first means only the types requested by this refresh are counted.
    asked.clear();
    o.refresh();
    EXPECT_EQ(asked, (std::set<KeyEventType>{MAXBRAKEFORCE, BRAKEOUTLIMIT, EXP_THRL}));
    parameters.setShowOnOverlay(BRAKEOUTLIMIT, false);
    parameters.setShowOnOverlay(OPCLT_LFRG, true);
    asked.clear();
    o.refresh();
    EXPECT_EQ(asked, (std::set<KeyEventType>{MAXBRAKEFORCE, EXP_THRL, OPCLT_LFRG}));
}

TEST_F(OverlayWindowTest, ARefreshShowsTheNewValue) {
    OverlayWindow& o = open();
    const QImage unknown = picture();
    value = 42.0f;
    o.refresh();
    // Any visible change counts as long as more than 100 pixels differ.
    EXPECT_GT(visiblyDifferentPixels(picture(), unknown), 100);
    value = std::numeric_limits<float>::quiet_NaN();
    o.refresh();
    EXPECT_EQ(visiblyDifferentPixels(picture(), unknown), 0);
}

TEST_F(OverlayWindowTest, AnotherActiveWindowTakesBorderAndScaleBarAndLeavesThePictureInPlace) {
    OverlayWindow& o = open();
    const QRect client = o.geometry();
    // The picture's global rectangle is where the floating window must appear.
    const QRect picture(o.picture()->mapToGlobal(QPoint()), o.picture()->size());
    ASSERT_TRUE(activateGame());
    EXPECT_FALSE(o.hasActiveLook());
    // Only the picture is left, in a window of its own that no window manager frames or stacks.
    const FloatingPicture* floating = o.floatingPicture();
    EXPECT_FALSE(o.isVisible());
    EXPECT_FALSE(o.scalePanel()->isVisible());
    EXPECT_TRUE(floating->isVisible());
    EXPECT_TRUE(floating->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(floating->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(floating->windowFlags() & Qt::X11BypassWindowManagerHint);
    EXPECT_EQ(floating->geometry(), picture);
    // The mask is only checked without translucency. A compositor can blend see-through pixels
    // itself.
    if (!o.isTranslucent()) {
        // Without a compositor only the picture's own pixels are left of the window.
        const QRegion shape = floating->mask();
        EXPECT_TRUE(shape.contains(QPoint(300, 50)));
        EXPECT_FALSE(shape.contains(QPoint(2, 2)));
        EXPECT_FALSE(shape.contains(QPoint(300, 600)));
    }

    // The click at (300, 50) falls inside the mask, and it restores the framed dialog at its old
    // geometry.
    QTest::mouseClick(o.floatingPicture(), Qt::LeftButton, {}, QPoint(300, 50));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&o));
    EXPECT_TRUE(o.hasActiveLook());
    EXPECT_FALSE(floating->isVisible());
    EXPECT_FALSE(o.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(o.scalePanel()->isVisible());
    EXPECT_EQ(o.geometry(), client);
}

// A window manager behind with its events (a loaded machine, a game starting) may give the focus
// to the dialog once more after it was hidden, then to the game: the picture must still float.
TEST_F(OverlayWindowTest, ALateActivationOfTheHiddenDialogLeavesThePictureFloating) {
    OverlayWindow& o = open();
    ASSERT_TRUE(activateGame());
    ASSERT_FALSE(o.isVisible());

    // The test calls the two activations back to back with no wait, mimicking a window manager's
    // late events.
    QApplication::setActiveWindow(&o);
    QApplication::setActiveWindow(&game);
    EXPECT_FALSE(o.hasActiveLook());
    EXPECT_TRUE(o.floatingPicture()->isVisible());
}

TEST_F(OverlayWindowTest, TheMaskFollowsTheRowsShownWhileInactive) {
    OverlayWindow& o = open();
    ASSERT_TRUE(activateGame());
    if (o.isTranslucent()) {
        GTEST_SKIP() << "a compositor shows the see-through pixels itself";
    }
    // A point at (300, 452), from 155 + 3 * 99. The mask excludes it until EXP_BRK is shown and
    // the overlay is refreshed.
    const QPoint fourthRow(300, 155 + 3 * 99);
    EXPECT_FALSE(o.floatingPicture()->mask().contains(fourthRow));
    parameters.setShowOnOverlay(EXP_BRK, true);
    o.refresh();
    EXPECT_TRUE(o.floatingPicture()->mask().contains(fourthRow));
    // Reshaping the mask after the repaint must leave the game window active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&game)) << "the repaint took the focus";
}

}  // namespace
