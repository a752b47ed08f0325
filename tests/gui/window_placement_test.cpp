// The window on any screen: its first place fits the screen's free area with the frame, a small
// window scrolls to every control, and a large one shows the layout centred.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include "main_form_rig.h"
#include "scroll_reach.h"
#include "window_placement.h"

namespace {

// kFrame's margins are left, top, right, bottom, so the frame adds 8 pixels to the width and 36 to
// the height.
const QSize kLayout(1254, 730);
const QMargins kFrame(4, 32, 4, 4);

struct PlaceCase {
    const char* screen;
    QRect available;  // in the scaled pixels the window is placed in
    QSize client;
};

TEST(WindowPlacement, FirstPlaceFitsTheFreeAreaWithTitleBarAndIsCentred) {
    // The client keeps the layout size wherever it fits with the frame, and otherwise shrinks to
    // the free area less the frame. At 150 % the 1280x700 area takes 1254+8 across but not 730+36
    // down, so the height becomes 700-36 = 664.
    const PlaceCase cases[] = {
        {"1920x1080 at 100 % with a panel", {0, 0, 1920, 1050}, kLayout},
        {"1920x1080 at 150 % with a panel", {0, 0, 1280, 700}, {1254, 700 - 36}},
        {"1600x1000 at 200 %", {0, 0, 800, 500}, {800 - 8, 500 - 36}},
        {"1366x768 with a panel at the top", {0, 27, 1366, 741}, {1254, 741 - 36}},
        {"a second screen to the right", {1920, 0, 1280, 1024}, kLayout},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.screen);
        // firstPlace returns the client rectangle; adding the frame gives the outer one that must
        // lie inside the free area.
        const QRect client = firstPlace(kLayout, c.available, kFrame);
        EXPECT_EQ(client.size(), c.client);
        const QRect outer = client.marginsAdded(kFrame);
        EXPECT_TRUE(c.available.contains(outer));
        // Integer centres of odd and even widths can differ by a pixel, hence the tolerance of 1.
        EXPECT_LE(std::abs(outer.center().x() - c.available.center().x()), 1);
        EXPECT_LE(std::abs(outer.center().y() - c.available.center().y()), 1);
    }
}

class WindowSizeTest : public MainFormTest {};

TEST_F(WindowSizeTest, ASmallWindowScrollsToEveryControl) {
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    // At 1000x650 the window is smaller than the 1254x730 layout both ways, so both scroll bars
    // must show.
    f.resize(1000, 650);
    f.show();
    QApplication::processEvents();
    QScrollArea& area = *f.ui.layoutArea;
    EXPECT_TRUE(area.horizontalScrollBar()->isVisible());
    EXPECT_TRUE(area.verticalScrollBar()->isVisible());
    const int reached = scrollToEveryControl(f);
    // scrollToEveryControl counts each named control that fits the view and was scrolled into full
    // view; more than 80 must be reached.
    EXPECT_GT(reached, 80);
}

TEST_F(WindowSizeTest, ALargeWindowShowsTheLayoutCentredWithoutScrollBars) {
    MainForm& f = start(0);
    f.resize(1600, 1000);
    f.show();
    QApplication::processEvents();
    EXPECT_FALSE(f.ui.layoutArea->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(f.ui.layoutArea->verticalScrollBar()->isVisible());
    // The page's top left lies at half the spare space: (1600-1254)/2 = 173 and (1000-730)/2 =
    // 135.
    EXPECT_EQ(f.ui.layoutPage->mapTo(&f, QPoint(0, 0)), QPoint((1600 - 1254) / 2, (1000 - 730) / 2));
}

// The preferences of one user, kept across the windows the test opens.
class SharedStore : public PreferencesStore {
public:
    // Holds the store by reference, so each window's unique_ptr owns only this wrapper while the
    // preferences outlive both windows.
    explicit SharedStore(MemoryPreferencesStore& store) : store_(store) {}
    std::optional<StoreValues> readKey() override { return store_.readKey(); }
    bool writeValues(const StoreValues& values) override { return store_.writeValues(values); }

private:
    MemoryPreferencesStore& store_;
};

TEST_F(WindowSizeTest, TheWindowComesBackAtItsLastSizeAndPlace) {
    MemoryPreferencesStore preferences;
    const auto services = [&] {
        HotkeyServices s = HotkeyServices::detached();
        s.store = std::make_unique<SharedStore>(preferences);
        return s;
    };
    // The first window finds nothing kept, so restorePlace returns false.
    MainForm& first = start(0, services());
    EXPECT_FALSE(first.restorePlace()) << "nothing kept yet";
    first.setGeometry(120, 80, 1000, 650);
    first.show();
    QApplication::processEvents();
    // The window is closed before it is destroyed, so its size and place are written to the shared
    // preferences.
    first.close();
    form.reset();

    // The second window is built directly, with services that wrap the same preferences, and must
    // come back at the geometry the first one left.
    form = std::make_unique<MainForm>(environment.backend, messages, services());
    ASSERT_TRUE(form->restorePlace());
    EXPECT_EQ(form->geometry(), QRect(120, 80, 1000, 650));
}

}  // namespace
