// The window repaints only the parts of its graphs that change. What those partial repaints leave
// on the screen must be what a full repaint of the same readings shows, whatever came before.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editor_spin_box.h"
#include "main_form.h"
#include "picture_box.h"
#include "recording_message_sink.h"
#include "simulated_rig.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

testing::AssertionResult samePixels(const QImage& actual, const QImage& expected) {
    int differing = 0;
    QPoint first;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y) && differing++ == 0) {
                first = QPoint(x, y);
            }
        }
    }
    if (differing == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << differing << " pixels differ, the first at (" << first.x() << ", " << first.y() << ")";
}

struct Readings {
    int32_t raw, deadZone, calculated;  // the clutch's; the other pedals' a little lower
};

class GraphRepaintTest : public SimulatedRig {
protected:
    void SetUp() override {
        SimulatedRig::SetUp();
        Global::reset();
        plug();
        plug();
        form = std::make_unique<MainForm>(environment.backend, messages, HotkeyServices::detached());
        form->show();
        ASSERT_TRUE(passesUntil([] {
            return Global::deviceList.size() == 2 &&
                   std::all_of(Global::deviceList.begin(), Global::deviceList.end(), [](const auto& d) {
                       return d->settingsReceived == std::array{true, true, true};
                   });
        })) << "both units identified and loaded";
    }
    void TearDown() override {
        form.reset();
        SimulatedRig::TearDown();
    }

    bool passesUntil(const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                QApplication::processEvents();
                form->pump().pumpOnce();
                return condition();
            },
            5s);
    }

    // The unit sends one values report; the window takes it and repaints what changed.
    void stream(size_t unitIndex, Readings r) {
        Channel channels[] = {Channel(0), Channel(1), Channel(2)};
        for (int i = 0; i < 3; ++i) {
            channels[i].ChannelValue = std::clamp(r.raw - 1111 * i, 0, 65535);
            channels[i].ChannelValueDeadZone = std::clamp(r.deadZone - 777 * i, 0, 65535);
            channels[i].ChannelValueCalculated = std::clamp(r.calculated - 333 * i, 0, 65535);
        }
        auto& unit = *environment.simulatedUnits[unitIndex];
        unit.sendRaw(encodeValues({&channels[0], &channels[1], &channels[2]}));
        const std::string path = HidEnvironment::simulatedPath(unitIndex + 1);
        ASSERT_TRUE(passesUntil([&] {
            for (const auto& dev : Global::deviceList) {
                if (dev->path() == path) {
                    return dev->throttleChannel.ChannelValue == channels[2].ChannelValue;
                }
            }
            return true;  // unplugged: nothing to wait for
        })) << "the report arrived";
        QApplication::processEvents();  // the repaint asked for
    }

    // The boxes of every pedal as they are on the screen after the partial repaints, against the
    // same boxes painted whole.
    void expectPartialEqualsWhole(const char* step) {
        SCOPED_TRACE(step);
        // The repaints asked for reach the screen with the window's next update request, which a
        // loaded machine may hold back; a box painted wrong stays wrong, so waiting hides nothing.
        std::vector<std::pair<std::string, testing::AssertionResult>> boxes;
        waitUntil(
            [&] {
                QApplication::processEvents();
                boxes = comparedBoxes();
                return std::all_of(boxes.begin(), boxes.end(), [](const auto& b) { return bool(b.second); });
            },
            2s);
        ASSERT_FALSE(boxes.empty());
        for (const auto& [name, same] : boxes) {
            EXPECT_TRUE(same) << name;
        }
    }

    // Each graph as it is on the screen, against the same graph painted whole.
    std::vector<std::pair<std::string, testing::AssertionResult>> comparedBoxes() {
        const QImage onScreen =
            form->screen()->grabWindow(form->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = form->grab().toImage().convertToFormat(QImage::Format_RGB32);
        std::vector<std::pair<std::string, testing::AssertionResult>> boxes;
        if (onScreen.size() != whole.size()) {
            return boxes;
        }
        for (PictureBox* box : form->findChildren<PictureBox*>()) {
            if (!box->isVisible() || box == form->ui.logoBox) {
                continue;
            }
            const QRect r(box->mapTo(form.get(), QPoint(0, 0)), box->size());
            boxes.emplace_back(box->objectName().toStdString(), samePixels(onScreen.copy(r), whole.copy(r)));
        }
        return boxes;
    }

    RecordingMessageSink messages;
    std::unique_ptr<MainForm> form;
};

TEST_F(GraphRepaintTest, PartialRepaintsShowWhatAFullRepaintShows) {
    const Readings steps[] = {
        {30000, 20000, 10000},  // bars and lines move far
        {30001, 20001, 10001},  // within a pixel: only digits change
        {30100, 20250, 10400},  // a pixel or two
        {9999, 9999, 9999},     // the text gets shorter
        {10000, 10000, 10000},  // and longer again, a digit carried through
        {11111, 11111, 11111},  // digits the font kerns against each other
        {65535, 65535, 65535},  // full scale
        {0, 0, 0},              // at rest
        {1, 65534, 2},          // ends apart
        {45000, 32768, 50000},
    };
    for (const Readings& r : steps) {
        stream(0, r);
        expectPartialEqualsWhole("readings of the unit shown");
        stream(1, {r.raw / 2, r.deadZone / 3, r.calculated / 4});  // not shown: nothing changes
        expectPartialEqualsWhole("readings of the other unit");
    }

    form->ui.clutchStartDeadZone->setValue(12.5);  // the shading moves, the curve's frame stays
    form->ui.brakeOutputLimit->setValue(60);
    stream(0, {40000, 30000, 20000});
    expectPartialEqualsWhole("settings changed");

    form->ui.unitTabs->setCurrentIndex(1);
    QApplication::processEvents();
    expectPartialEqualsWhole("the other unit's page");
    stream(1, {20000, 20000, 20000});
    stream(0, {50000, 50000, 50000});
    expectPartialEqualsWhole("both units moved, the second shown");

    form->ui.unitTabs->setCurrentIndex(0);
    QApplication::processEvents();
    stream(0, {50001, 49000, 51000});
    expectPartialEqualsWhole("back on the first unit");

    environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(1));
    environment.simulatedUnits[0]->disconnect();
    ASSERT_TRUE(passesUntil([] { return Global::deviceList.size() == 1; }));
    QApplication::processEvents();
    expectPartialEqualsWhole("the unit shown unplugged");
    stream(1, {1234, 5678, 9012});
    expectPartialEqualsWhole("the remaining unit moves");
}

}  // namespace
