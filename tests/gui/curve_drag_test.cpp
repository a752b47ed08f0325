// The curve box under the mouse and its context menu, and the help around the editors: what the
// editors show and what the simulated unit receives.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractSpinBox>
#include <QAction>
#include <QFileDialog>
#include <QFontInfo>
#include <QTest>

#include "layout_fonts.h"
#include "main_form_rig.h"
#include "picture_box.h"
#include "report_codec.h"

namespace {

// kinds is indexed by a CALCTYPE value in the tests, so its order (linear, exponential, one point,
// multi point) must follow that enum.
struct CurveBoxes {
    PictureBox* box;
    QRadioButton* kinds[4];
    EditorSpinBox* exponent;
    EditorSpinBox* onePointValue;
    EditorSpinBox* onePointOffset;
    EditorSpinBox* multiPointIndex;
    EditorSpinBox* multiPointValue;
};

// Found by their control names, as an accessibility tool finds them.
CurveBoxes curveOf(MainFormUi& ui, PedalIndex pedal) {
    // Indexed by PedalIndex, so the order must follow those values; the names are used as they
    // stand.
    static const char* const names[] = {"Clutch", "Break", "Throttle"};
    const auto find = [&](const char* pattern) {
        // The pedal's name replaces %1, so "pb_%1_Adjustment" for the clutch becomes
        // "pb_Clutch_Adjustment"; a missing control fails the expectation and comes back as null.
        auto* control = ui.familyTabs->findChild<QWidget*>(QString::fromLatin1(pattern).arg(names[pedal]));
        EXPECT_NE(control, nullptr) << pattern;
        return control;
    };
    // A plain static_cast: a control of another type under that name is not caught here.
    const auto spin = [&](const char* pattern) { return static_cast<EditorSpinBox*>(find(pattern)); };
    const auto kind = [&](const char* pattern) { return static_cast<QRadioButton*>(find(pattern)); };
    return {
        static_cast<PictureBox*>(find("pb_%1_Adjustment")),
        {kind("rb_%1_Linear"), kind("rb_%1_Exponential"), kind("rb_%1_OnePoint"), kind("rb_%1_MultiPoint")},
        spin("nup_%1_ExpValue"),
        spin("nud_%1_OPvalue"),
        spin("nud_%1_OPoffset"),
        spin("nud_%1_MPindex"),
        spin("nud_%1_MPvalue")};
}

class CurveDragTest : public MainFormTest {
protected:
    MainForm& startShown() {
        // One simulated unit; the window is shown only after every unit is configured, so the
        // mouse and key tests act on a window whose unit already holds a configuration.
        MainForm& f = start(1);
        EXPECT_TRUE(pumpUntil([&] { return allConfigured(); }));
        f.show();
        return f;
    }

    // What the window sent the unit, each checked to be a configuration of `pedal`; the unit
    // holds all of it on return.
    void expectOnlyConfigurationsOf(PedalIndex pedal, size_t from) {
        // Only frames heard after the mark `from` count; the byte at index 2 of each must be the
        // pedal.
        const auto sent = framesSince(*environment.simulatedUnits[0], from);
        EXPECT_FALSE(sent.empty()) << "the unit heard of the edit";
        for (const HidFrame& frame : sent) {
            EXPECT_EQ(frame[2], pedal) << "a report for another pedal";
        }
    }
};

// Box coordinates of the default dots: multi-point entries at (29, 178) to (189, 19), the
// one-point bend at (109, 99).
TEST_F(CurveDragTest, DraggingADotMovesItsPointThroughTheEditorsToTheUnit) {
    const struct {
        const char* name;
        PedalIndex pedal;
        CALCTYPE kind;
        QPoint from, to;
        double index;            // multi-point index box afterwards
        double value, offset;    // value box (multi- or one-point) and one-point input box
        int field, offsetField;  // the unit's MultiPointArray[index - 1] or OnePointValue, and OnePointOffset
    } cases[] = {
        {"first multi point up", kClutch, MultiPoint, {29, 178}, {29, 158}, 1, 20.2, 0, 202, 0},
        {"middle multi point up", kBrake, MultiPoint, {109, 99}, {112, 40}, 5, 79.8, 0, 798, 0},
        {"last multi point past the top", kThrottle, MultiPoint, {189, 19}, {189, -30}, 9, 100, 0, 1000, 0},
        {"last multi point to the bottom", kClutch, MultiPoint, {189, 19}, {190, 198}, 9, 0, 0, 0, 0},
        {"one point up right", kThrottle, OnePoint, {109, 99}, {159, 59}, 1, 20.2, 24.9, 702, 749},
        {"one point past a corner", kBrake, OnePoint, {109, 99}, {-20, 300}, 1, -49, -49, 10, 10},
    };
    MainForm& f = startShown();
    SimulatedUnit& unit = *environment.simulatedUnits[0];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The editors are filled again after the reset, so they and the dots start from the
        // defaults in every case.
        f.fillPedalEditors(c.pedal);
        Global::currentDevice->channel(c.pedal).resetDefaults();
        f.fillPedalEditors(c.pedal);
        const CurveBoxes boxes = curveOf(f.ui, c.pedal);
        // Choosing the kind sends frames of its own; the mark comes after it, so only the drag's
        // frames are checked.
        boxes.kinds[c.kind]->click();
        const size_t before = mark(unit);

        QTest::mouseMove(boxes.box, c.from);
        // Hovering over a dot must already show the open hand before any press.
        EXPECT_EQ(boxes.box->cursor().shape(), Qt::OpenHandCursor) << "the dot shows it can be grabbed";
        QTest::mousePress(boxes.box, Qt::LeftButton, {}, c.from);
        // A move halfway along, so the drag passes an intermediate position before it ends.
        QTest::mouseMove(boxes.box, (c.from + c.to) / 2);
        QTest::mouseMove(boxes.box, c.to);
        QTest::mouseRelease(boxes.box, Qt::LeftButton, {}, c.to);
        expectOnlyConfigurationsOf(c.pedal, before);

        const Channel held = unit.unitChannel(c.pedal);
        EXPECT_EQ(held.CalcType, c.kind);
        EXPECT_DOUBLE_EQ(boxes.multiPointIndex->value(), c.index);
        if (c.kind == MultiPoint) {
            EXPECT_DOUBLE_EQ(boxes.multiPointValue->value(), c.value);
            EXPECT_EQ(held.MultiPointArray.at(static_cast<size_t>(c.index - 1)), c.field);
        } else {
            EXPECT_DOUBLE_EQ(boxes.onePointValue->value(), c.value);
            EXPECT_DOUBLE_EQ(boxes.onePointOffset->value(), c.offset);
            EXPECT_EQ(held.OnePointValue, c.field);
            EXPECT_EQ(held.OnePointOffset, c.offsetField);
        }
        // After the drag, the window's device and the unit hold the same multi-point array.
        EXPECT_EQ(Global::currentDevice->channel(c.pedal).MultiPointArray, held.MultiPointArray);
    }
}

TEST_F(CurveDragTest, PressingBesideTheDotsOrOnAnotherKindMovesNothing) {
    const struct {
        const char* name;
        CALCTYPE kind;
        QPoint from;
    } cases[] = {
        {"between multi points", MultiPoint, {69, 170}},
        {"beside the one point", OnePoint, {130, 99}},
        {"a linear curve", Linear, {109, 99}},
        {"an exponential curve", Exponential, {109, 99}},
    };
    MainForm& f = startShown();
    SimulatedUnit& unit = *environment.simulatedUnits[0];
    const CurveBoxes boxes = curveOf(f.ui, kBrake);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The kind is chosen before the mark, so its own frames do not count against the drag.
        boxes.kinds[c.kind]->click();
        const Channel before = unit.unitChannel(kBrake);
        const size_t frames = mark(unit);
        QTest::mouseMove(boxes.box, c.from);
        EXPECT_EQ(boxes.box->cursor().shape(), Qt::ArrowCursor);
        QTest::mousePress(boxes.box, Qt::LeftButton, {}, c.from);
        QTest::mouseMove(boxes.box, {c.from.x(), 10});
        QTest::mouseRelease(boxes.box, Qt::LeftButton, {}, {c.from.x(), 10});
        // A press and drag toward the top that misses every dot must send nothing to the unit.
        EXPECT_TRUE(framesSince(unit, frames).empty());
        EXPECT_EQ(unit.unitChannel(kBrake).MultiPointArray, before.MultiPointArray);
        EXPECT_EQ(unit.unitChannel(kBrake).OnePointValue, before.OnePointValue);
    }
}

TEST_F(CurveDragTest, TheKeyboardStillEditsAPointAfterADrag) {
    MainForm& f = startShown();
    SimulatedUnit& unit = *environment.simulatedUnits[0];
    const CurveBoxes boxes = curveOf(f.ui, kClutch);
    boxes.kinds[MultiPoint]->click();
    // Drags the fifth entry's dot up before the keyboard edit.
    QTest::mousePress(boxes.box, Qt::LeftButton, {}, {109, 99});
    QTest::mouseMove(boxes.box, {109, 60});
    QTest::mouseRelease(boxes.box, Qt::LeftButton, {}, {109, 60});
    boxes.multiPointValue->setFocus();
    QTest::keyClick(boxes.multiPointValue, Qt::Key_Down);
    mark(unit);
    // The unit must hold the value after the Down key, so the drag leaves the editor in a state
    // that still takes keys.
    EXPECT_EQ(unit.unitChannel(kClutch).MultiPointArray[4], 687);
}

TEST_F(CurveDragTest, APresetFromTheCurvesMenuIsPutInThroughTheEditors) {
    const struct {
        const char* name;
        CALCTYPE kind;
        double exponent;
        std::array<int32_t, 9> points;
    } cases[] = {
        {"Progressive", Exponential, 10, {100, 200, 300, 400, 500, 600, 700, 800, 900}},
        {"Degressive", Exponential, -10, {100, 200, 300, 400, 500, 600, 700, 800, 900}},
        {"S-curve", MultiPoint, -10, {28, 104, 216, 352, 500, 648, 784, 896, 972}},
        {"Linear", Linear, -10, {28, 104, 216, 352, 500, 648, 784, 896, 972}},
    };
    MainForm& f = startShown();
    SimulatedUnit& unit = *environment.simulatedUnits[0];
    const CurveBoxes boxes = curveOf(f.ui, kThrottle);
    // The presets are the picture box's own actions, found by their text.
    EXPECT_EQ(boxes.box->contextMenuPolicy(), Qt::ActionsContextMenu);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<QAction*> actions = boxes.box->actions();
        const auto preset = std::find_if(actions.begin(), actions.end(),
                                         [&](QAction* a) { return a->text() == QLatin1String(c.name); });
        ASSERT_NE(preset, actions.end());
        const size_t before = mark(unit);
        (*preset)->trigger();
        expectOnlyConfigurationsOf(kThrottle, before);
        EXPECT_TRUE(boxes.kinds[c.kind]->isChecked());
        EXPECT_DOUBLE_EQ(boxes.exponent->value(), c.exponent);
        const Channel held = unit.unitChannel(kThrottle);
        EXPECT_EQ(held.CalcType, c.kind);
        // The exponent box shows the exponent and the unit holds 32767 plus 1000 times it: 10
        // becomes 42767 and -10 becomes 22767.
        EXPECT_EQ(held.Exponent, 32767 + 1000 * int(c.exponent));
        EXPECT_EQ(held.MultiPointArray, c.points);
    }
}

// A drag moves two boxes many times, a preset sets a dozen: each is still one step back.
TEST_F(CurveDragTest, ADragOrAPresetIsOneStepBack) {
    const struct {
        const char* name;
        CALCTYPE kind;  // chosen first, a step of its own
        std::function<void(const CurveBoxes&)> change;
    } cases[] = {
        {"one point dragged", OnePoint,
         [](const CurveBoxes& boxes) {
             // One press, three moves and a release: many editor changes that one undo must take
             // back together.
             QTest::mousePress(boxes.box, Qt::LeftButton, {}, {109, 99});
             for (const QPoint through : {QPoint{120, 90}, QPoint{140, 70}, QPoint{159, 59}}) {
                 QTest::mouseMove(boxes.box, through);
             }
             QTest::mouseRelease(boxes.box, Qt::LeftButton, {}, {159, 59});
         }},
        {"S-curve", Linear,
         [](const CurveBoxes& boxes) {
             const QList<QAction*> actions = boxes.box->actions();
             (*std::find_if(actions.begin(), actions.end(), [](QAction* a) {
                 return a->text() == QLatin1String("S-curve");
             }))->trigger();
         }},
    };
    MainForm& f = startShown();
    SimulatedUnit& unit = *environment.simulatedUnits[0];
    // The undo action is found by its object name.
    QAction* undo = f.findChild<QAction*>(QStringLiteral("undoAction"));
    ASSERT_NE(undo, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CurveBoxes boxes = curveOf(f.ui, kThrottle);
        boxes.kinds[c.kind]->click();
        // The settings before the change are taken after choosing the kind, so the kind choice, a
        // step of its own, is not part of what undo must reverse.
        const Channel before = Global::currentDevice->channel(kThrottle);
        c.change(boxes);
        ASSERT_FALSE(Global::currentDevice->channel(kThrottle).sameSettings(before)) << "nothing changed";
        // A single undo, which must restore every setting the drag or preset changed.
        undo->trigger();
        EXPECT_TRUE(Global::currentDevice->channel(kThrottle).sameSettings(before))
            << "one undo did not go back";
        // A report carries only its curve kind's values: the unit's are compared as it would send them.
        EXPECT_TRUE(pumpUntil([&] {
            // Waits until the unit has caught up, since it receives the restored settings
            // asynchronously.
            return encodeConfig(unit.unitChannel(kThrottle)) == encodeConfig(before);
        })) << "the unit did not get the settings back";
    }
}

TEST_F(CurveDragTest, EveryEnabledControlOfTheUnitsPageAndTheTopSaysWhatItChanges) {
    MainForm& f = startShown();
    // The four top buttons are listed by hand; the rest are every enabled, named button, spin box
    // or picture box on the unit tab now shown.
    std::vector<QWidget*> controls = {f.ui.showOverlayButton, f.ui.hotkeysButton, f.ui.gameProfilesButton,
                                      f.ui.refreshButton};
    for (QWidget* w : f.ui.unitTabs->currentWidget()->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                             qobject_cast<PictureBox*>(w);
        if (control && w->isEnabled() && !w->objectName().isEmpty()) {
            controls.push_back(w);
        }
    }
    // At least 60 controls, so an empty or wrong tab cannot pass with no tooltips checked.
    ASSERT_GE(controls.size(), 60u);
    for (const QWidget* control : controls) {
        EXPECT_FALSE(control->toolTip().trimmed().isEmpty()) << control->objectName().toStdString();
    }
    // The example a player needs most: how a brake force is kept in a file.
    EXPECT_TRUE(f.ui.brakeMaxForce->toolTip().contains(QStringLiteral("75 % as 2500")));
}

TEST_F(CurveDragTest, CtrlOAndCtrlSOpenTheFileDialogs) {
    const struct {
        QKeySequence::StandardKey key;
        QFileDialog::AcceptMode mode;
    } cases[] = {{QKeySequence::Open, QFileDialog::AcceptOpen},
                 {QKeySequence::Save, QFileDialog::AcceptSave}};
    MainForm& f = startShown();
    for (const auto& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        f.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        std::optional<QFileDialog::AcceptMode> opened;
        // The button's shortcut clicks it a moment later; the dialog then runs its own loop.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->acceptMode();
                dialog->reject();
            }
        });
        watch.start(10);
        // The platform's first key combination for the standard action, sent to the window rather
        // than to a widget.
        const QKeyCombination keys = QKeySequence(c.key)[0];
        QTest::keyClick(f.windowHandle(), keys.key(), keys.keyboardModifiers());
        // Keeps processing events while waiting, so the shortcut's delayed click and the timer can
        // run.
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return opened.has_value();
        })) << "no file dialog opened";
        EXPECT_EQ(opened, c.mode);
    }
}

TEST_F(CurveDragTest, WithoutAUnitAChecklistStandsBelowTheRequest) {
    // No simulated unit, so the window shows its connect request.
    MainForm& f = start(0);
    f.show();
    QApplication::processEvents();
    const QLabel* checklist = f.ui.connectChecklist;
    EXPECT_TRUE(checklist->isVisible());
    // The checklist's top must lie below the hint's bottom edge.
    EXPECT_GT(checklist->y(), f.ui.connectHint->geometry().bottom());
    for (const char* item : {"cable", "USB port", "lsusb", "03eb:2406", "udev", "\"Refresh devices\""}) {
        EXPECT_TRUE(checklist->text().contains(QLatin1String(item))) << item;
    }
}

}  // namespace
