/*
 * Checks the main window's built layout, and the custom widgets inside it, with no device
 * attached. A fixture runs MainFormUi::setupUi on a bare QWidget. Tests compare each named
 * control's parent, position, size, text and "tag" property with a table expanded from per-pedal
 * templates, and also check overlap, stacking, fonts, tab order, contrast and spin box formats.
 * Separate tests build lone EditorSpinBox and PictureBox widgets to check typing, rounding,
 * stepping and painting. A last group reads the embedded images, icon and sound from Qt resources
 * and checks their sizes, pixels and WAV headers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QFile>
#include <QFontInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOption>
#include <QTabBar>
#include <QTest>
#include <QtEndian>
#include <QtMath>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "editor_spin_box.h"
#include "group_box_frames.h"
#include "main_form_ui.h"
#include "picture_box.h"

namespace {

// ------------------------------------------------------------------ main window layout

class MainFormLayout : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a new window, so no test sees another's changes.
        form_ = std::make_unique<QWidget>();
        ui_.setupUi(form_.get());
    }

    // Lays the tab controls out as they are when a unit is connected.
    void showConnected() {
        // The family tabs start hidden. Showing them and running the event loop gives the pages
        // their final geometry.
        ui_.familyTabs->setVisible(true);
        form_->show();
        QApplication::processEvents();
    }

    // Every whole-window loop goes through this list, so unnamed widgets and Qt's own internals
    // are never checked.
    std::vector<QWidget*> namedControls() const {
        std::vector<QWidget*> controls;
        for (QWidget* w : form_->findChildren<QWidget*>()) {
            if (isLaidOut(w)) {
                controls.push_back(w);
            }
        }
        return controls;
    }

    // Leaves out the parts Qt builds into its own controls.
    static bool isLaidOut(const QWidget* w) {
        // Names with Qt's "qt_" prefix, and children of a tab bar, belong to Qt's controls and not
        // to the layout.
        return !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) &&
               qobject_cast<const QTabBar*>(w->parentWidget()) == nullptr;
    }

    std::unique_ptr<QWidget> form_;
    MainFormUi ui_;
};

struct Pedal {
    QString name;
    QString tag;
};
// Object names spell the brake "Break", so the name here must match them as they stand.
const Pedal kPedals[] = {{"Clutch", "CLUTCH"}, {"Break", "BREAK"}, {"Throttle", "THROTTLE"}};

// Where a control lies, what it says and which pedal it belongs to. A null size means the control
// takes the size of its text.
struct ControlCase {
    QString name;
    // Empty means the control sits directly on layoutPage.
    QString parent;
    QRect geometry;
    QString text;
    // The expected "tag" property; empty where the control has none.
    QString tag;
};

// Spin boxes and graphs show no text of this kind and give an empty string, matching the empty
// texts in the table.
QString shownText(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) {
        return button->text();
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text();
    }
    if (auto* group = qobject_cast<const QGroupBox*>(control)) {
        return group->title();
    }
    return QString();
}

// QSize() is invalid, with width and height of -1, which is what marks the case as sized by its
// text.
QRect textSized(int x, int y) {
    return QRect(QPoint(x, y), QSize());
}
bool isTextSized(const QRect& geometry) {
    return !geometry.size().isValid();
}

std::vector<ControlCase> expectedControls() {
    const QString rest = "Set pedal to rest position and hit this button";
    const QString press = "Press pedal all to way down and hit this button";
    // Fixed entries: window controls, page buttons, the three pedal groups, and the controls that
    // differ between pedals.
    std::vector<ControlCase> cases = {
        {"bt_showactualconfig", "", {834, 12, 124, 34}, "Show Overlay", ""},
        {"bt_keys", "", {964, 12, 141, 34}, "Controls and Overlay\nconfiguration", ""},
        {"bt_gameProfiles", "", {704, 12, 124, 34}, "Game profiles", ""},
        {"label1", "", textSized(1111, 53), "label1", ""},
        {"bt_refdev", "", {1111, 12, 131, 34}, "Refresh devices", ""},
        {"tc_Family", "", {-3, 97, 1263, 638}, "", ""},
        {"tc_Product", "tabPage1", {-1, 6, 1260, 628}, "", ""},
        {"pb_logo", "", {4, -1, 345, 92}, "", ""},
        {"label10", "", textSized(405, 351), "Please connect a Quorvane device to computer.", ""},
        {"bt_LoadPedal", "tp_Product", {19, 23, 170, 53}, "Load setting from Pedal", ""},
        {"bt_SavePedal", "tp_Product", {195, 23, 170, 53}, "Save setting to Pedal", ""},
        {"bt_LoadFile", "tp_Product", {371, 23, 170, 53}, "Load settings from file", ""},
        {"bt_SaveFile", "tp_Product", {547, 23, 170, 53}, "Save settings to file", ""},
        {"bt_ResetDefault", "tp_Product", {723, 23, 170, 53}, "Reset to default", ""},
        {"bt_FWUpdate", "tp_Product", {899, 23, 170, 53}, "Firmware update", ""},
        {"bt_FWinfo", "tp_Product", {1075, 23, 156, 53}, "HW Version:\n--Build Num--\n--Build Data--", ""},
        {"gb_Clutch", "tp_Product", {19, 82, 400, 496}, "Clutch", ""},
        {"gb_Break", "tp_Product", {425, 82, 400, 496}, "Brake", ""},
        {"gb_Throttle", "tp_Product", {831, 82, 400, 496}, "Throttle", ""},
        // Calibration groups.
        {"gb_ClutchCalibration", "gb_Clutch", {6, 19, 388, 167}, "Calibration", ""},
        {"gb_BreakCalibration", "gb_Break", {6, 19, 388, 136}, "Calibration", ""},
        {"gb_ThrottleCalibration", "gb_Throttle", {6, 19, 388, 167}, "Calibration", ""},
        {"bt_Clutch_PressHit", "gb_ClutchCalibration", {6, 81, 376, 23}, press, "CLUTCH"},
        {"bt_Throttle_PressHit", "gb_ThrottleCalibration", {6, 81, 376, 23}, press, "THROTTLE"},
        {"nud_Clutch_startdead", "gb_ClutchCalibration", {6, 116, 130, 20}, "", "CLUTCH"},
        {"nud_Clutch_enddead", "gb_ClutchCalibration", {252, 116, 130, 20}, "", "CLUTCH"},
        {"label6", "gb_ClutchCalibration", textSized(33, 142), "Startpoint Deadzone", ""},
        {"label5", "gb_ClutchCalibration", textSized(247, 142), "Endpoint Deadzone", ""},
        {"nud_Throttle_startdead", "gb_ThrottleCalibration", {6, 116, 130, 20}, "", "THROTTLE"},
        {"nud_Throttle_enddead", "gb_ThrottleCalibration", {252, 116, 130, 20}, "", "THROTTLE"},
        {"label9", "gb_ThrottleCalibration", textSized(33, 142), "Startpoint Deadzone", ""},
        {"label8", "gb_ThrottleCalibration", textSized(247, 142), "Endpoint Deadzone", ""},
        {"nud_Break_startdead", "gb_BreakCalibration", {6, 87, 130, 20}, "", "BREAK"},
        {"nud_Break_enddead", "gb_BreakCalibration", {252, 87, 130, 20}, "", "BREAK"},
        {"lb_Break_startdead", "gb_BreakCalibration", textSized(33, 113), "Startpoint Deadzone", ""},
        {"lb_Break_enddead", "gb_BreakCalibration", textSized(247, 113), "Maximum Brake Force", ""},
        // Adjustment groups.
        {"gb_Clutch_Adjustment", "gb_Clutch", {6, 192, 388, 297}, "Adjustment", ""},
        {"gb_Break_Adjustment", "gb_Break", {6, 161, 388, 328}, "Adjustment", ""},
        {"gb_Throttle_Adjustment", "gb_Throttle", {6, 192, 388, 297}, "Adjustment", ""},
        {"lb_Break_OutputLimit", "gb_Break_Adjustment", textSized(120, 22), "Brake Output Limit", ""},
        {"nud_Break_outputlimit", "gb_Break_Adjustment", {249, 19, 100, 20}, "", ""},
    };
    // The controls every pedal has, at the clutch's and throttle's place; the brake's adjustment
    // controls lie 35 pixels lower.
    const ControlCase perPedal[] = {
        {"pb_%1_Deadzone", "gb_%1Calibration", {6, 19, 376, 27}, "", "*"},
        {"bt_%1_RestHit", "gb_%1Calibration", {6, 52, 376, 23}, rest, "*"},
        {"rb_%1_Linear", "gb_%1_Adjustment", textSized(23, 32), "Linear", "*"},
        {"rb_%1_Exponential", "gb_%1_Adjustment", textSized(23, 55), "Exponential", "*"},
        {"nup_%1_ExpValue", "gb_%1_Adjustment", {34, 78, 61, 20}, "", "*"},
        {"rb_%1_OnePoint", "gb_%1_Adjustment", textSized(24, 121), "One Point", "*"},
        {"nud_%1_OPvalue", "gb_%1_Adjustment", {35, 144, 61, 20}, "", "*"},
        {"nud_%1_OPoffset", "gb_%1_Adjustment", {35, 170, 61, 20}, "", "*"},
        {"rb_%1_MultiPoint", "gb_%1_Adjustment", textSized(24, 205), "Multi Point", "*"},
        {"nud_%1_MPindex", "gb_%1_Adjustment", {35, 228, 61, 20}, "", "*"},
        {"nud_%1_MPvalue", "gb_%1_Adjustment", {35, 254, 61, 20}, "", "*"},
        {"pb_%1_Input", "gb_%1_Adjustment", {133, 27, 200, 25}, "", "*"},
        {"lb_%1_Input", "gb_%1_Adjustment", textSized(209, 58), "Input", ""},
        {"pb_%1_Adjustment", "gb_%1_Adjustment", {123, 75, 210, 209}, "", "*"},
        {"pb_%1_Output", "gb_%1_Adjustment", {347, 75, 29, 199}, "", "*"},
        {"lb_%1_Output", "gb_%1_Adjustment", textSized(340, 275), "Output", ""},
    };
    for (const Pedal& pedal : kPedals) {
        for (ControlCase c : perPedal) {
            // Shifted down 35 pixels only inside the brake's adjustment group, which also holds
            // the output limit controls at its top. For example, rb_Break_Linear is expected at
            // (23, 67).
            const bool adjustment = c.parent.contains("Adjustment");
            if (pedal.name == "Break" && adjustment) {
                c.geometry.translate(0, 35);
            }
            // %1 becomes the pedal's name, giving for instance pb_Clutch_Deadzone in
            // gb_ClutchCalibration.
            c.name = c.name.arg(pedal.name);
            c.parent = c.parent.arg(pedal.name);
            // "*" marks a control tagged with its pedal. Empty tags, such as lb_%1_Input's, stay
            // empty.
            if (c.tag == "*") {
                c.tag = pedal.tag;
            }
            cases.push_back(c);
        }
    }
    return cases;
}

TEST_F(MainFormLayout, WindowHasItsTitleAndOpensAtTheLayoutsSizeButResizes) {
    EXPECT_EQ(form_->windowTitle(), "Quorvane - Tunewell - v2.0");
    // The window opens at the page's size, and the page keeps that as its minimum.
    EXPECT_EQ(form_->size(), QSize(1254, 730));
    EXPECT_EQ(ui_.layoutPage->size(), QSize(1254, 730));
    EXPECT_EQ(ui_.layoutPage->minimumSize(), QSize(1254, 730));
    // The window's own size hint stays under 400 pixels wide, so the window can be made smaller
    // than the page it holds.
    EXPECT_LT(form_->minimumSizeHint().width(), 400);
    EXPECT_EQ(form_->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(form_->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST_F(MainFormLayout, ControlsSitWhereLaidOutWithTheirTextsAndTags) {
    for (const ControlCase& c : expectedControls()) {
        SCOPED_TRACE(c.name.toStdString());
        auto* control = form_->findChild<QWidget*>(c.name);
        ASSERT_NE(control, nullptr);
        // Direct children of layoutPage are reported with an empty parent, as in the table.
        const QString parent =
            control->parentWidget() == ui_.layoutPage ? "" : control->parentWidget()->objectName();
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(control->pos(), c.geometry.topLeft());
        // Text-sized cases are held to the control's own sizeHint instead of a fixed size.
        EXPECT_EQ(control->size(), isTextSized(c.geometry) ? control->sizeHint() : c.geometry.size());
        EXPECT_EQ(shownText(control), c.text);
        // A missing property converts to an empty string, which matches controls without a tag.
        EXPECT_EQ(control->property("tag").toString(), c.tag);
    }
}

TEST_F(MainFormLayout, EveryControlHasItsMemberAndName) {
    // Maps each object name to the MainFormUi member expected to point at it.
    const std::map<QString, QWidget*> members = {
        {"bt_showactualconfig", ui_.showOverlayButton},
        {"bt_keys", ui_.hotkeysButton},
        {"bt_gameProfiles", ui_.gameProfilesButton},
        {"label1", ui_.dataRateLabel},
        {"bt_refdev", ui_.refreshButton},
        {"tc_Family", ui_.familyTabs},
        {"tabPage1", ui_.familyPage},
        {"tc_Product", ui_.unitTabs},
        {"tp_Product", ui_.templatePage},
        {"pb_logo", ui_.logoBox},
        {"label10", ui_.connectHint},
        {"connectChecklist", ui_.connectChecklist},
        {"bt_LoadPedal", ui_.loadFromUnitButton},
        {"bt_SavePedal", ui_.saveToUnitButton},
        {"bt_LoadFile", ui_.loadFileButton},
        {"bt_SaveFile", ui_.saveFileButton},
        {"bt_ResetDefault", ui_.resetButton},
        {"bt_FWUpdate", ui_.firmwareUpdateButton},
        {"bt_FWinfo", ui_.firmwareInfo},
        {"gb_Clutch", ui_.clutchGroup},
        {"gb_Break", ui_.brakeGroup},
        {"gb_Throttle", ui_.throttleGroup},
        {"gb_ClutchCalibration", ui_.clutchCalibrationGroup},
        {"pb_Clutch_Deadzone", ui_.clutchDeadZoneGraph},
        {"bt_Clutch_RestHit", ui_.clutchRestButton},
        {"bt_Clutch_PressHit", ui_.clutchPressButton},
        {"nud_Clutch_startdead", ui_.clutchStartDeadZone},
        {"nud_Clutch_enddead", ui_.clutchEndDeadZone},
        {"label6", ui_.clutchStartDeadZoneLabel},
        {"label5", ui_.clutchEndDeadZoneLabel},
        {"gb_Clutch_Adjustment", ui_.clutchCurveGroup},
        {"rb_Clutch_Linear", ui_.clutchLinearButton},
        {"rb_Clutch_Exponential", ui_.clutchExponentialButton},
        {"nup_Clutch_ExpValue", ui_.clutchExponent},
        {"rb_Clutch_OnePoint", ui_.clutchOnePointButton},
        {"nud_Clutch_OPvalue", ui_.clutchOnePointValue},
        {"nud_Clutch_OPoffset", ui_.clutchOnePointOffset},
        {"rb_Clutch_MultiPoint", ui_.clutchMultiPointButton},
        {"nud_Clutch_MPindex", ui_.clutchMultiPointIndex},
        {"nud_Clutch_MPvalue", ui_.clutchMultiPointValue},
        {"pb_Clutch_Input", ui_.clutchInputGraph},
        {"lb_Clutch_Input", ui_.clutchInputLabel},
        {"pb_Clutch_Adjustment", ui_.clutchCurveGraph},
        {"pb_Clutch_Output", ui_.clutchOutputGraph},
        {"lb_Clutch_Output", ui_.clutchOutputLabel},
        {"gb_BreakCalibration", ui_.brakeCalibrationGroup},
        {"pb_Break_Deadzone", ui_.brakeDeadZoneGraph},
        {"bt_Break_RestHit", ui_.brakeRestButton},
        {"nud_Break_startdead", ui_.brakeStartDeadZone},
        {"nud_Break_enddead", ui_.brakeMaxForce},
        {"lb_Break_startdead", ui_.brakeStartDeadZoneLabel},
        {"lb_Break_enddead", ui_.brakeMaxForceLabel},
        {"gb_Break_Adjustment", ui_.brakeCurveGroup},
        {"lb_Break_OutputLimit", ui_.brakeOutputLimitLabel},
        {"nud_Break_outputlimit", ui_.brakeOutputLimit},
        {"rb_Break_Linear", ui_.brakeLinearButton},
        {"rb_Break_Exponential", ui_.brakeExponentialButton},
        {"nup_Break_ExpValue", ui_.brakeExponent},
        {"rb_Break_OnePoint", ui_.brakeOnePointButton},
        {"nud_Break_OPvalue", ui_.brakeOnePointValue},
        {"nud_Break_OPoffset", ui_.brakeOnePointOffset},
        {"rb_Break_MultiPoint", ui_.brakeMultiPointButton},
        {"nud_Break_MPindex", ui_.brakeMultiPointIndex},
        {"nud_Break_MPvalue", ui_.brakeMultiPointValue},
        {"pb_Break_Input", ui_.brakeInputGraph},
        {"lb_Break_Input", ui_.brakeInputLabel},
        {"pb_Break_Adjustment", ui_.brakeCurveGraph},
        {"pb_Break_Output", ui_.brakeOutputGraph},
        {"lb_Break_Output", ui_.brakeOutputLabel},
        {"gb_ThrottleCalibration", ui_.throttleCalibrationGroup},
        {"pb_Throttle_Deadzone", ui_.throttleDeadZoneGraph},
        {"bt_Throttle_RestHit", ui_.throttleRestButton},
        {"bt_Throttle_PressHit", ui_.throttlePressButton},
        {"nud_Throttle_startdead", ui_.throttleStartDeadZone},
        {"nud_Throttle_enddead", ui_.throttleEndDeadZone},
        {"label9", ui_.throttleStartDeadZoneLabel},
        {"label8", ui_.throttleEndDeadZoneLabel},
        {"gb_Throttle_Adjustment", ui_.throttleCurveGroup},
        {"rb_Throttle_Linear", ui_.throttleLinearButton},
        {"rb_Throttle_Exponential", ui_.throttleExponentialButton},
        {"nup_Throttle_ExpValue", ui_.throttleExponent},
        {"rb_Throttle_OnePoint", ui_.throttleOnePointButton},
        {"nud_Throttle_OPvalue", ui_.throttleOnePointValue},
        {"nud_Throttle_OPoffset", ui_.throttleOnePointOffset},
        {"rb_Throttle_MultiPoint", ui_.throttleMultiPointButton},
        {"nud_Throttle_MPindex", ui_.throttleMultiPointIndex},
        {"nud_Throttle_MPvalue", ui_.throttleMultiPointValue},
        {"pb_Throttle_Input", ui_.throttleInputGraph},
        {"lb_Throttle_Input", ui_.throttleInputLabel},
        {"pb_Throttle_Adjustment", ui_.throttleCurveGraph},
        {"pb_Throttle_Output", ui_.throttleOutputGraph},
        {"lb_Throttle_Output", ui_.throttleOutputLabel},
    };
    for (const auto& [name, member] : members) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_NE(member, nullptr);
        // Each member must point at the widget of that name, not just at some widget.
        EXPECT_EQ(member->objectName(), name);
    }
    // Nothing laid out without a member to reach it by.
    for (QWidget* control : namedControls()) {
        // The reverse check: any laid-out control missing from the map fails here.
        EXPECT_EQ(members.count(control->objectName()), 1u) << control->objectName().toStdString();
    }
}

TEST_F(MainFormLayout, TabPagesAndStartState) {
    // The start state is disconnected: the tabs are hidden and the hint asking for a device is
    // shown.
    EXPECT_TRUE(ui_.familyTabs->isHidden());
    EXPECT_FALSE(ui_.connectHint->isHidden());
    ASSERT_EQ(ui_.familyTabs->count(), 1);
    EXPECT_EQ(ui_.familyTabs->widget(0), ui_.familyPage);
    EXPECT_EQ(ui_.familyTabs->tabText(0), "Pedal Unit");
    ASSERT_EQ(ui_.unitTabs->count(), 1);
    EXPECT_EQ(ui_.unitTabs->widget(0), ui_.templatePage);
    EXPECT_EQ(ui_.unitTabs->tabText(0), "Korvix");
    EXPECT_FALSE(ui_.firmwareInfo->isEnabled());
    // Each pedal starts on the linear curve.
    for (QRadioButton* linear : {ui_.clutchLinearButton, ui_.brakeLinearButton, ui_.throttleLinearButton}) {
        EXPECT_TRUE(linear->isChecked());
    }
}

TEST_F(MainFormLayout, ConnectLabelIsBoldAndLarge) {
    const QFont font = ui_.connectHint->font();
    EXPECT_TRUE(font.bold());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 15.75);
    // The window's base size is 8.25 points, and the hint is drawn at 15.75.
    EXPECT_DOUBLE_EQ(form_->font().pointSizeF(), 8.25);
}

// Pages are a page's own business; the window decides only what is above what.
TEST_F(MainFormLayout, WindowControlsAreStackedAsListed) {
    const QWidget* const topDown[] = {ui_.showOverlayButton, ui_.hotkeysButton, ui_.gameProfilesButton,
                                      ui_.dataRateLabel,     ui_.refreshButton, ui_.familyTabs,
                                      ui_.logoBox,           ui_.connectHint,   ui_.connectChecklist};
    // A widget's children are listed bottom to top, so a control higher in the stack has a larger
    // index.
    const QObjectList& bottomUp = ui_.layoutPage->children();
    for (size_t i = 1; i < std::size(topDown); ++i) {
        SCOPED_TRACE(topDown[i]->objectName().toStdString());
        // For example, showOverlayButton must come after hotkeysButton in the list, being above
        // it.
        EXPECT_GT(bottomUp.indexOf(topDown[i - 1]), bottomUp.indexOf(topDown[i]));
    }
}

TEST_F(MainFormLayout, NoSiblingsOverlapButTheTabControlOverTheConnectLabel) {
    // Grouped by parent, so only siblings are compared; a child always lies within its parent's
    // area.
    std::map<QWidget*, std::vector<QWidget*>> byParent;
    for (QWidget* control : namedControls()) {
        byParent[control->parentWidget()].push_back(control);
    }
    for (const auto& [parent, siblings] : byParent) {
        for (size_t i = 0; i < siblings.size(); ++i) {
            // Starting j after i compares each pair once.
            for (size_t j = i + 1; j < siblings.size(); ++j) {
                const QWidget* a = siblings[i];
                const QWidget* b = siblings[j];
                const auto underTheTabs = [&](const QWidget* w) {
                    return w == ui_.connectHint || w == ui_.connectChecklist;
                };
                // The only overlaps allowed are the family tabs over the connect hint and
                // checklist, which lie under them.
                const bool expected =
                    (a == ui_.familyTabs && underTheTabs(b)) || (underTheTabs(a) && b == ui_.familyTabs);
                EXPECT_EQ(a->geometry().intersects(b->geometry()), expected)
                    << a->objectName().toStdString() << " and " << b->objectName().toStdString();
            }
        }
    }
}

TEST_F(MainFormLayout, ButtonTextsFitTheirButtons) {
    for (QPushButton* button : form_->findChildren<QPushButton*>()) {
        SCOPED_TRACE(button->objectName().toStdString());
        // The style's contents rectangle is the button minus its frame and margins.
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect contents =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        // Multi-line texts, such as the firmware button's three lines, are measured line by line.
        const QStringList lines = button->text().split('\n');
        for (const QString& line : lines) {
            EXPECT_LE(button->fontMetrics().horizontalAdvance(line), contents.width()) << line.toStdString();
        }
        // The lines stacked together must also fit the height: three lines need three line
        // spacings.
        EXPECT_LE(lines.size() * button->fontMetrics().lineSpacing(), contents.height());
    }
}

TEST_F(MainFormLayout, TextSizedControlsStayInsideTheirParents) {
    // The label starts with a placeholder; a real reading is set and the label resized, so the
    // check covers the label as it grows.
    ui_.dataRateLabel->setText("Data per second: 1000");
    ui_.dataRateLabel->adjustSize();
    for (QWidget* control : namedControls()) {
        // Only labels and radio buttons take the size of their text, so only they can grow past
        // their parents.
        if (qobject_cast<QLabel*>(control) == nullptr && qobject_cast<QRadioButton*>(control) == nullptr) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
    }
}

TEST_F(MainFormLayout, GroupTitlesFitTheirGroups) {
    for (QGroupBox* group : form_->findChildren<QGroupBox*>()) {
        SCOPED_TRACE(group->objectName().toStdString());
        // The title's width plus 16 pixels must fit the group's width.
        EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width());
    }
}

TEST_F(MainFormLayout, SpinBoxesShowTheirWidestValueUnclipped) {
    for (EditorSpinBox* box : form_->findChildren<EditorSpinBox*>()) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionSpinBox option;
        option.initFrom(box);
        // A full option with a frame, so the edit field excludes both the frame and the arrow
        // buttons.
        option.subControls = QStyle::SC_All;
        option.frame = true;
        const QRect field =
            box->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, box);
        const int lineEditMargins = 4;
        // Both ends of the range are formatted by the box itself, for instance "-32.0" and "32.0"
        // for the exponent boxes.
        for (double value : {box->minimum(), box->maximum()}) {
            const QString text = box->textFromValue(value);
            EXPECT_LE(box->fontMetrics().horizontalAdvance(text) + lineEditMargins, field.width())
                << text.toStdString();
        }
        // The text's full height must fit the field as well.
        EXPECT_LE(box->fontMetrics().height(), field.height());
    }
}

TEST_F(MainFormLayout, ConnectedPageFitsInsideTheWindow) {
    showConnected();
    const QRect client = form_->rect();
    // Every control on the unit page is mapped into window coordinates, so it is measured as it
    // lies on the window.
    for (QWidget* control : ui_.templatePage->findChildren<QWidget*>()) {
        if (!isLaidOut(control)) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        const QRect onWindow(control->mapTo(form_.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(client.contains(onWindow))
            << onWindow.x() << "," << onWindow.y() << " " << onWindow.width() << "x" << onWindow.height();
    }
    // A page lies 22 pixels below its tab control's top.
    EXPECT_EQ(ui_.familyPage->mapTo(ui_.familyTabs, QPoint(0, 0)).y(), 22);
    EXPECT_EQ(ui_.templatePage->mapTo(ui_.unitTabs, QPoint(0, 0)).y(), 22);
}

// The layout puts a page 4 pixels in and 22 down inside its tab control, 8 narrower and 26 lower.
TEST_F(MainFormLayout, PagesSitWhereTheLayoutPutsThem) {
    showConnected();
    EXPECT_EQ(ui_.familyPage->mapTo(ui_.familyTabs, QPoint(0, 0)), QPoint(4, 22));
    // From tc_Family's 1263 x 638: 1263 - 8 = 1255 wide and 638 - 26 = 612 high.
    EXPECT_EQ(ui_.familyPage->size(), QSize(1255, 612));
    EXPECT_EQ(ui_.templatePage->mapTo(ui_.unitTabs, QPoint(0, 0)), QPoint(4, 22));
    // From tc_Product's 1260 x 628: 1252 wide and 602 high.
    EXPECT_EQ(ui_.templatePage->size(), QSize(1252, 602));
    // On the window: the first page button and the throttle group's last column.
    EXPECT_EQ(ui_.loadFromUnitButton->mapTo(form_.get(), QPoint(0, 0)), QPoint(23, 170));
    // Chained offsets: -3 for the family tabs, +4 for their page, -1 for the unit tabs, +4 for
    // their page, and 831 + 400 - 1 = 1230 for the throttle group's last column, giving 1234.
    EXPECT_EQ(ui_.throttleGroup->mapTo(form_.get(), QPoint(ui_.throttleGroup->width() - 1, 0)).x(), 1234);
}

TEST_F(MainFormLayout, GroupBoxTitlesSitInTheTopFrameLine) {
    showConnected();
    const QList<QGroupBox*> groups = form_->findChildren<QGroupBox*>();
    // Three pedal groups, each holding a calibration group and an adjustment group.
    EXPECT_EQ(groups.size(), 9);
    for (const QGroupBox* group : groups) {
        expectTitleInTopFrameLine(group);
        // Nor does anything reach the other three sides of the frame.
        const QRect inside = group->rect().adjusted(1, group->fontMetrics().height() / 2 + 1, -1, -1);
        // Only direct children are checked; nested groups get their own turn in the outer loop.
        for (const QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            EXPECT_TRUE(inside.contains(control->geometry())) << control->objectName().toStdString();
        }
    }
}

// The layout's names are absent on Linux; their free stand-ins keep the widths it was drawn for.
TEST_F(MainFormLayout, TextsUseTheLayoutsFontsThroughTheirStandIns) {
    struct FontCase {
        const char* what;
        QFont font;
        QString family;
        qreal pointSize;
        bool bold;
    };
    const FontCase cases[] = {
        {"window", form_->font(), "Microsoft Sans Serif", 8.25, false},
        {"a page button", ui_.loadFromUnitButton->font(), "Microsoft Sans Serif", 8.25, false},
        {"a spin box", ui_.brakeOutputLimit->font(), "Microsoft Sans Serif", 8.25, false},
        {"connect hint", ui_.connectHint->font(), "Microsoft Sans Serif", 15.75, true},
        {"graph text", QFont("Arial", 13, QFont::Bold), "Arial", 13, true},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.font.family(), c.family);
        EXPECT_DOUBLE_EQ(c.font.pointSizeF(), c.pointSize);
        EXPECT_EQ(c.font.bold(), c.bold);
        // QFontInfo gives the family actually matched, which differs from the family the font asks
        // for.
        EXPECT_EQ(QFontInfo(c.font).family(), "Liberation Sans");
    }
    // The 6 x 13 character cell the layout was drawn for.
    const QFontMetricsF metrics(form_->font());
    const QString alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The average advance over the 52 letters, rounded, must be 6 pixels.
    EXPECT_EQ(qRound(metrics.horizontalAdvance(alphabet) / alphabet.size()), 6);
    // The height is rounded up, so anything above 12 and up to 13 pixels passes.
    EXPECT_EQ(qCeil(metrics.height()), 13);
    // The connect hint keeps close to the middle of the window.
    const QRect hint = ui_.connectHint->geometry();
    // The hint's centre must lie within 20 pixels of half the window's width.
    EXPECT_LE(std::abs(hint.center().x() - form_->width() / 2), 20) << hint.width();
}

// Showing another unit, a reset or a file load switches the kind without a click; Tab must still
// stop only at the kind that is on, so that Space there changes nothing.
TEST_F(MainFormLayout, TabStopsOnlyAtTheCurveKindThatIsOn) {
    struct PedalKinds {
        // The spin box just before the pedal's adjustment group in the focus order; tabbing starts
        // from it.
        EditorSpinBox* before;
        std::vector<QRadioButton*> kinds;
    };
    const PedalKinds pedals[] = {
        {ui_.clutchEndDeadZone,
         {ui_.clutchLinearButton, ui_.clutchExponentialButton, ui_.clutchOnePointButton,
          ui_.clutchMultiPointButton}},
        {ui_.brakeMaxForce,
         {ui_.brakeLinearButton, ui_.brakeExponentialButton, ui_.brakeOnePointButton,
          ui_.brakeMultiPointButton}},
        {ui_.throttleEndDeadZone,
         {ui_.throttleLinearButton, ui_.throttleExponentialButton, ui_.throttleOnePointButton,
          ui_.throttleMultiPointButton}},
    };
    showConnected();
    form_->activateWindow();
    // Keyboard focus and Tab need the window to be active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    for (const PedalKinds& pedal : pedals) {
        const QButtonGroup* group = pedal.kinds.front()->group();
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->exclusive());
        // Four kinds per pedal, all in one exclusive group.
        EXPECT_EQ(group->buttons().size(), 4);
        for (QRadioButton* kind : pedal.kinds) {
            EXPECT_EQ(kind->group(), group);
        }
        QWidget* adjustment = pedal.kinds.front()->parentWidget();
        // Set out of order, ending on Linear, so each pass moves the checked kind away from where
        // the last one left it.
        for (QRadioButton* chosen : {pedal.kinds[3], pedal.kinds[1], pedal.kinds[2], pedal.kinds[0]}) {
            SCOPED_TRACE(chosen->objectName().toStdString());
            // setChecked stands for the program switching the kind with no click.
            chosen->setChecked(true);
            // Tab through the adjustment group: the kind that is on is its only stop among the kinds.
            std::vector<QWidget*> kindsVisited;
            pedal.before->setFocus();
            // The cap of 20 only guards the loop; it ends as soon as the focus leaves the
            // adjustment group.
            for (int presses = 0; presses < 20; ++presses) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* at = QApplication::focusWidget();
                if (!adjustment->isAncestorOf(at)) {
                    break;
                }
                if (qobject_cast<QRadioButton*>(at) != nullptr) {
                    kindsVisited.push_back(at);
                    // If Tab stopped at a kind that is off, Space would turn it on, and the check
                    // that chosen is still on would fail.
                    QTest::keyClick(at, Qt::Key_Space);
                }
            }
            EXPECT_EQ(kindsVisited, std::vector<QWidget*>{chosen});
            EXPECT_TRUE(chosen->isChecked());
        }
    }
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    const auto linear = [](double c) {
        // Each channel is linearised: values up to 0.04045 are divided by 12.92, others are raised
        // to 2.4. Mid grey 0.5 gives about 0.214.
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white gives 1 and black gives 0.
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    // The ratio runs from 1 for equal colours up to 21 for black on white: 1.05 / 0.05.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(MainFormLayout, FirmwareInformationStaysDisabledAndReadable) {
    showConnected();
    QPushButton& info = *ui_.firmwareInfo;
    EXPECT_FALSE(info.isEnabled());
    const QColor text = info.palette().color(QPalette::Disabled, QPalette::ButtonText);
    // The disabled palette's text and face must reach a ratio of 4.5.
    EXPECT_GE(contrast(text, info.palette().color(QPalette::Disabled, QPalette::Button)), 4.5);
    EXPECT_NE(text, info.palette().color(QPalette::Active, QPalette::ButtonText)) << "still looks disabled";
    // As painted: the darkest text pixel against the face beside the text.
    const QImage image = info.grab().toImage();
    QColor darkest = Qt::white;
    // A 4-pixel margin is skipped so the button's frame is not taken for text.
    for (int y = 4; y < image.height() - 4; ++y) {
        for (int x = 4; x < image.width() - 4; ++x) {
            if (luminance(image.pixelColor(x, y)) < luminance(darkest)) {
                darkest = image.pixelColor(x, y);
            }
        }
    }
    // The face is sampled at x = 6, halfway down, to the left of the centred text.
    const QColor face = image.pixelColor(6, image.height() / 2);
    EXPECT_GE(contrast(darkest, face), 4.5)
        << darkest.name().toStdString() << " on " << face.name().toStdString();
}

TEST_F(MainFormLayout, CurveKindsOfOneAdjustmentGroupExcludeEachOther) {
    const std::vector<std::vector<QRadioButton*>> groups = {
        {ui_.clutchLinearButton, ui_.clutchExponentialButton, ui_.clutchOnePointButton,
         ui_.clutchMultiPointButton},
        {ui_.brakeLinearButton, ui_.brakeExponentialButton, ui_.brakeOnePointButton,
         ui_.brakeMultiPointButton},
        {ui_.throttleLinearButton, ui_.throttleExponentialButton, ui_.throttleOnePointButton,
         ui_.throttleMultiPointButton},
    };
    for (size_t g = 0; g < groups.size(); ++g) {
        for (QRadioButton* chosen : groups[g]) {
            SCOPED_TRACE(chosen->objectName().toStdString());
            // click() goes through the group, so the exclusive group unchecks the kind that was
            // on.
            chosen->click();
            for (QRadioButton* other : groups[g]) {
                EXPECT_EQ(other->isChecked(), other == chosen) << other->objectName().toStdString();
            }
            // The other pedals keep their choice.
            for (size_t h = 0; h < groups.size(); ++h) {
                if (h != g) {
                    // Exactly one kind must stay on in each of the other pedals' groups.
                    EXPECT_EQ(std::count_if(groups[h].begin(), groups[h].end(),
                                            [](QRadioButton* r) { return r->isChecked(); }),
                              1);
                }
            }
        }
    }
}

struct SpinCase {
    QString name;
    double minimum;
    double maximum;
    double step;
    int displayDecimals;
    int typedDecimals;
    int heldDecimals;  // seven significant digits at the range's end
    double start;
};

TEST_F(MainFormLayout, SpinBoxesHaveTheirRangesStepsDecimalsAndStartValues) {
    // The brake's output limit is the only spin box outside the per-pedal templates.
    std::vector<SpinCase> cases = {{"nud_Break_outputlimit", 0, 100, 1, 1, 1, 4, 100}};
    const SpinCase perPedal[] = {
        {"nud_%1_startdead", 0, 100, 1, 3, 3, 4, 0},   {"nud_%1_enddead", 0, 100, 1, 3, 3, 4, 100},
        {"nup_%1_ExpValue", -32, 32, 0.1, 1, 3, 5, 0}, {"nud_%1_OPvalue", -49, 49, 1, 1, 1, 5, 0},
        {"nud_%1_OPoffset", -49, 49, 1, 1, 1, 5, 0},   {"nud_%1_MPindex", 1, 9, 1, 0, 0, 6, 1},
        {"nud_%1_MPvalue", 0, 100, 1, 1, 1, 4, 10},
    };
    for (const Pedal& pedal : kPedals) {
        for (SpinCase c : perPedal) {
            c.name = c.name.arg(pedal.name);
            cases.push_back(c);
        }
    }
    // The count must match the table exactly: the output limit plus seven per pedal.
    EXPECT_EQ(form_->findChildren<EditorSpinBox*>().size(), cases.size());
    for (const SpinCase& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        auto* box = form_->findChild<EditorSpinBox*>(c.name);
        ASSERT_NE(box, nullptr);
        EXPECT_DOUBLE_EQ(box->minimum(), c.minimum);
        EXPECT_DOUBLE_EQ(box->maximum(), c.maximum);
        EXPECT_DOUBLE_EQ(box->singleStep(), c.step);
        EXPECT_EQ(box->displayDecimals(), c.displayDecimals);
        EXPECT_EQ(box->typedDecimals(), c.typedDecimals);
        EXPECT_EQ(box->decimals(), c.heldDecimals);
        EXPECT_DOUBLE_EQ(box->value(), c.start);
        // The start value is formatted in the box's own locale with its display decimals, for
        // instance 100 shown as "100.000".
        EXPECT_EQ(box->text(), box->locale().toString(c.start, 'f', c.displayDecimals));
    }
}

// ------------------------------------------------------------------ spin box behaviour

// Minimum, maximum, step, start value (replaced by each case), shown and typed decimals.
const EditorFormat kDeadZone{0, 100, 1, 0, 3, 3};
// The exponent shows one decimal but takes up to three typed.
const EditorFormat kExponent{-32, 32, 0.1, 0, 1, 3};
const EditorFormat kOnePoint{-49, 49, 1, 0, 1, 1};
const EditorFormat kIndex{1, 9, 1, 1, 0, 0};

// The C locale fixes '.' as the separator on any machine. The format is applied before the value
// so the value is capped and rounded to it.
std::unique_ptr<EditorSpinBox> makeBox(const EditorFormat& format, double value) {
    auto box = std::make_unique<EditorSpinBox>();
    box->setLocale(QLocale::c());
    box->setFormat(format);
    box->setValue(value);
    box->show();
    return box;
}

void typeAndEnter(EditorSpinBox& box, const QString& text) {
    // Selecting first makes the typed text replace the old text; Enter then commits it.
    box.selectAll();
    QTest::keyClicks(&box, text);
    QTest::keyClick(&box, Qt::Key_Enter);
}

struct TypingCase {
    const char* what;
    EditorFormat settings;
    double before;
    QString typed;
    double value;
    QString shown;
};

TEST(EditorSpinBox, TypedTextBecomesTheValueWithinRangeAndDigits) {
    // "finer than shown" keeps 0.033 from three typed decimals while showing one. Retyping "0.0"
    // over 0.033 sets exactly 0, because the user typed it.
    const TypingCase cases[] = {
        {"three digits kept", kDeadZone, 0, "12.345", 12.345, "12.345"},
        {"a fourth digit is refused", kDeadZone, 0, "12.3456", 12.345, "12.345"},
        {"past the maximum becomes the maximum", kDeadZone, 0, "150", 100, "100.000"},
        {"an exponent past the maximum", kExponent, 0, "33", 32, "32.0"},
        {"a fourth digit is refused past the maximum too", kDeadZone, 0, "150.1234", 100, "100.000"},
        {"finer than shown is kept", kExponent, 0, "0.033", 0.033, "0.0"},
        {"negative", kOnePoint, 0, "-12.3", -12.3, "-12.3"},
        {"past the minimum becomes the minimum", kExponent, 0, "-40", -32, "-32.0"},
        {"below zero in a box from zero", kDeadZone, 50, "-5", 0, "0.000"},
        {"below the minimum of the index", kIndex, 4, "0", 1, "1"},
        {"a letter is refused", kIndex, 4, "x", 4, "4"},
        {"retyping the shown text sets it", kExponent, 0.033, "0.0", 0, "0.0"},
    };
    for (const TypingCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = makeBox(c.settings, c.before);
        typeAndEnter(*box, c.typed);
        EXPECT_DOUBLE_EQ(box->value(), c.value);
        EXPECT_EQ(box->text(), c.shown);
    }
}

struct ShownCase {
    EditorFormat settings;
    double value;
    double kept;
    QString shown;
};

TEST(EditorSpinBox, ShowsDisplayDecimalsWhileHoldingSevenSignificantDigits) {
    // -0.04 shows "0.0", not "-0.0", while -0.06 shows "-0.1". Halves round away from zero: -0.25
    // shows "-0.3". 31.987654 keeps 31.98765, seven significant digits, and 12.345678 keeps
    // 12.3457.
    const ShownCase cases[] = {
        {kExponent, 0.033, 0.033, "0.0"},
        {kExponent, 10.0, 10.0, "10.0"},
        {kExponent, -0.04, -0.04, "0.0"},
        {kExponent, -0.06, -0.06, "-0.1"},
        {kExponent, 31.9876, 31.9876, "32.0"},
        {kExponent, 31.987654, 31.98765, "32.0"},
        {kDeadZone, 12.34, 12.34, "12.340"},
        {kDeadZone, 12.345678, 12.3457, "12.346"},
        {kDeadZone, 150, 100, "100.000"},
        {kIndex, 0, 1, "1"},
        {kOnePoint, -0.25, -0.25, "-0.3"},
        {kOnePoint, -0.75, -0.75, "-0.8"},
        {kOnePoint, 0.0 - 0.25 - 0.25 - 0.25, -0.75, "-0.8"},
    };
    for (const ShownCase& c : cases) {
        SCOPED_TRACE(c.value);
        auto box = makeBox(c.settings, c.value);
        EXPECT_DOUBLE_EQ(box->value(), c.kept);
        EXPECT_EQ(box->text(), c.shown);
    }
}

TEST(EditorSpinBox, ConfirmingAnUntouchedBoxKeepsItsFinerValue) {
    auto box = makeBox(kExponent, 0.033);
    QSignalSpy changes(box.get(), &QDoubleSpinBox::valueChanged);
    QTest::keyClick(box.get(), Qt::Key_Enter);
    // Neither Enter nor interpretText on untouched text may replace 0.033 with the "0.0" shown.
    box->interpretText();
    EXPECT_DOUBLE_EQ(box->value(), 0.033);
    EXPECT_EQ(changes.count(), 0);
}

TEST(EditorSpinBox, AFinerValuePutInAfterTheUserRetypedItsTextSurvivesEnter) {
    auto box = makeBox(kExponent, 0.033);
    typeAndEnter(*box, "0.0");
    ASSERT_DOUBLE_EQ(box->value(), 0.0);
    box->setValue(0.033);  // reads "0.0" again, like the user's entry
    QTest::keyClick(box.get(), Qt::Key_Enter);
    // Even though the box reads exactly what the user typed earlier, Enter must not put that
    // earlier entry back.
    EXPECT_DOUBLE_EQ(box->value(), 0.033);
}

TEST(EditorSpinBox, SignalsOnlyRealChangesAndOncePerCommittedEdit) {
    auto box = makeBox(kOnePoint, 5);
    QSignalSpy changes(box.get(), &QDoubleSpinBox::valueChanged);
    // Setting the value it already holds sends no signal.
    box->setValue(5);
    EXPECT_EQ(changes.count(), 0);
    typeAndEnter(*box, "5");
    EXPECT_EQ(changes.count(), 0);
    typeAndEnter(*box, "-12.5");  // no signal per keystroke
    ASSERT_EQ(changes.count(), 1);
    EXPECT_DOUBLE_EQ(changes.at(0).at(0).toDouble(), -12.5);
}

struct StepCase {
    // Emitted is how many valueChanged signals the presses cause, counting only real changes.
    const char* what;
    EditorFormat settings;
    double before;
    Qt::Key key;
    int presses;
    double after;
    int emitted;
};

TEST(EditorSpinBox, ArrowsStopAtTheRange) {
    const StepCase cases[] = {
        {"up to the maximum", kDeadZone, 99.5, Qt::Key_Up, 3, 100, 1},
        {"at the maximum nothing fires", kIndex, 9, Qt::Key_Up, 2, 9, 0},
        {"down to the minimum", kExponent, -31.95, Qt::Key_Down, 2, -32, 1},
        {"page keys too", kOnePoint, 40, Qt::Key_PageUp, 1, 49, 1},
        {"steps keep the finer value", kExponent, 0.033, Qt::Key_Up, 1, 0.133, 1},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto box = makeBox(c.settings, c.before);
        QSignalSpy changes(box.get(), &QDoubleSpinBox::valueChanged);
        for (int i = 0; i < c.presses; ++i) {
            QTest::keyClick(box.get(), c.key);
        }
        EXPECT_DOUBLE_EQ(box->value(), c.after);
        EXPECT_EQ(changes.count(), c.emitted);
    }
}

TEST(EditorSpinBox, ReadsAndWritesTheUsersDecimalSeparator) {
    auto box = makeBox(kDeadZone, 12.5);
    // Changing the locale after creation re-renders the text with a comma: 12.5 becomes "12,500".
    box->setLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(box->text(), "12,500");
    typeAndEnter(*box, "7,125");
    EXPECT_DOUBLE_EQ(box->value(), 7.125);
}

// ------------------------------------------------------------------ picture box

QImage grabbed(QWidget& widget) {
    // Polishing first applies the style and palette before the grab.
    widget.ensurePolished();
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct FrameCase {
    bool bordered;
    QPoint firstClientPixel;
    QSize clientSize;
};

TEST(PictureBox, PaintsInsideTheFrameWithTheOuterSize) {
    // A 1-pixel border shrinks 30 x 20 to a 28 x 18 client area at (1, 1); without a border the
    // client area is the whole widget.
    const FrameCase cases[] = {{true, {1, 1}, {28, 18}}, {false, {0, 0}, {30, 20}}};
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.bordered);
        PictureBox box;
        box.resize(30, 20);
        box.setBordered(c.bordered);
        QSize outer;
        // The painter's origin is the client area's top-left and it is clipped to that area, while
        // the callback still receives the widget's outer size.
        box.setPaintCallback([&outer](QPainter& painter, QSize outerSize) {
            outer = outerSize;
            painter.fillRect(-10, -10, 100, 100, Qt::red);  // cut off at the client area
            painter.fillRect(0, 0, 1, 1, Qt::blue);
        });
        const QImage image = grabbed(box);
        EXPECT_EQ(outer, QSize(30, 20));
        EXPECT_EQ(box.clientRect(), QRect(c.firstClientPixel, c.clientSize));
        EXPECT_EQ(image.pixelColor(c.firstClientPixel), QColor(Qt::blue));
        const QPoint lastClientPixel = QRect(c.firstClientPixel, c.clientSize).bottomRight();
        EXPECT_EQ(image.pixelColor(lastClientPixel), QColor(Qt::red));
        if (c.bordered) {
            for (QPoint border : {QPoint(0, 0), QPoint(29, 19), QPoint(15, 0), QPoint(0, 10)}) {
                // Corners and mid-edges of the border are all the same grey.
                EXPECT_EQ(image.pixelColor(border), QColor(100, 100, 100)) << border.x() << "," << border.y();
            }
        }
    }
}

TEST(PictureBox, ShowsAnImageWholeCentredWithItsProportions) {
    PictureBox box;
    box.resize(40, 40);
    QImage wide(80, 20, QImage::Format_RGB32);
    wide.fill(Qt::green);
    box.setImage(wide);
    const QImage image = grabbed(box);
    // The widget's window colour is what remains around the image.
    const QColor background = box.palette().color(QPalette::Window);
    // 80 x 20 fits 40 wide as 40 x 10, rows 15 to 24.
    EXPECT_EQ(image.pixelColor(20, 14), background);
    EXPECT_EQ(image.pixelColor(0, 15), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(39, 24), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(20, 25), background);
}

// ------------------------------------------------------------------ embedded media

QString media(const char* entry) {
    return QStringLiteral(":/QuorvaneTunewell.res.Media/") + entry;
}

struct ImageCase {
    const char* entry;
    QSize size;
    QPoint transparentCorner;  // none for the middle piece, whose sides run on into its neighbours
};

TEST(Media, ImagesHaveTheirSizesAndTransparentCorners) {
    // A point outside every image marks a case with no corner to check.
    const QPoint none(-1, -1);
    const ImageCase cases[] = {
        {"MINI-GUI-LOGO3", {600, 101}, {0, 0}},   {"MINI-GUI-TOP", {600, 54}, {599, 0}},
        {"MINI-GUI-MIDDLE", {600, 99}, none},     {"MINI-GUI-BOTTOM", {600, 54}, {0, 53}},
        {"Quorvane_logo", {4331, 788}, {0, 787}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.entry);
        const QImage image(media(c.entry));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.size);
        EXPECT_TRUE(image.hasAlphaChannel());
        // For these pieces only the corner named in the table is checked.
        if (c.transparentCorner != none) {
            EXPECT_EQ(image.pixelColor(c.transparentCorner).alpha(), 0);
        }
    }
}

struct PixelCase {
    const char* entry;
    QPoint at;
    QColor colour;
};

// The overlay centres its row texts on the joints and columns, so the pieces must keep the
// geometry the overlay counts on.
TEST(Media, OverlayPiecesKeepTheTableGeometry) {
    const QColor dark(27, 27, 27), blue(69, 192, 238), white(255, 255, 255);
    // Each point pins a line of the table. In the middle piece, for example, row 43 is white, 44
    // dark, 50 blue, 55 dark and 56 white again.
    const PixelCase cases[] = {
        {"MINI-GUI-TOP", {200, 53}, white},    {"MINI-GUI-TOP", {323, 40}, dark},
        {"MINI-GUI-TOP", {326, 40}, dark},     {"MINI-GUI-TOP", {322, 40}, white},
        {"MINI-GUI-TOP", {327, 40}, white},    {"MINI-GUI-TOP", {300, 4}, blue},
        {"MINI-GUI-MIDDLE", {200, 43}, white}, {"MINI-GUI-MIDDLE", {200, 44}, dark},
        {"MINI-GUI-MIDDLE", {200, 50}, blue},  {"MINI-GUI-MIDDLE", {200, 55}, dark},
        {"MINI-GUI-MIDDLE", {200, 56}, white}, {"MINI-GUI-MIDDLE", {324, 20}, dark},
        {"MINI-GUI-MIDDLE", {4, 20}, blue},    {"MINI-GUI-MIDDLE", {595, 80}, blue},
        {"MINI-GUI-BOTTOM", {200, 43}, white}, {"MINI-GUI-BOTTOM", {200, 44}, dark},
        {"MINI-GUI-BOTTOM", {300, 49}, blue},  {"MINI-GUI-BOTTOM", {300, 53}, dark},
        {"MINI-GUI-BOTTOM", {325, 30}, dark},  {"MINI-GUI-BOTTOM", {599, 53}, QColor(0, 0, 0, 0)},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        // Converted to ARGB32 so that pixelColor reports alpha for each piece alike.
        const QImage image = QImage(media(c.entry)).convertToFormat(QImage::Format_ARGB32);
        const QColor found = image.pixelColor(c.at);
        // For a transparent pixel only alpha is compared, since its colour channels carry no
        // meaning.
        if (c.colour.alpha() == 0) {
            EXPECT_EQ(found.alpha(), 0);
        } else {
            EXPECT_EQ(found, c.colour);
        }
    }
}

TEST(Media, IconHoldsOne256PixelImage) {
    QImageReader reader(media("Quorvane_icon"));
    // The file must hold exactly one image, which must be 256 x 256.
    EXPECT_EQ(reader.imageCount(), 1);
    const QImage icon = reader.read();
    ASSERT_FALSE(icon.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_TRUE(icon.hasAlphaChannel());
}

TEST(Media, SwitchSoundIsSixteenBitStereoPcmOf115200Bytes) {
    QFile file(media("switch"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray wav = file.readAll();
    ASSERT_GE(wav.size(), 12);
    ASSERT_EQ(wav.left(4), "RIFF");
    ASSERT_EQ(wav.mid(8, 4), "WAVE");
    // The RIFF size field at byte 4 counts everything after the first 8 bytes.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));

    bool haveFormat = false;
    qsizetype dataBytes = -1, dataAvailable = -1;
    // Chunks follow the 12-byte header: a 4-byte id, a 4-byte length, then the body, padded to an
    // even size. A 16-byte "fmt " chunk at 12 puts the next chunk at 36.
    for (qsizetype at = 12; at + 8 <= wav.size();) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 length = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const char* body = wav.constData() + at + 8;
        if (id == "fmt ") {
            ASSERT_GE(length, 16u);
            EXPECT_EQ(qFromLittleEndian<quint16>(body), 1);           // PCM
            EXPECT_EQ(qFromLittleEndian<quint16>(body + 2), 2);       // channels
            EXPECT_EQ(qFromLittleEndian<quint32>(body + 4), 44100u);  // frames per second
            // The byte rate is 44100 frames times 4 bytes, 176400.
            EXPECT_EQ(qFromLittleEndian<quint32>(body + 8), 44100u * 4);
            EXPECT_EQ(qFromLittleEndian<quint16>(body + 12), 4);  // bytes per frame
            EXPECT_EQ(qFromLittleEndian<quint16>(body + 14), 16);
            haveFormat = true;
        } else if (id == "data") {
            dataBytes = length;
            // The bytes from the data chunk's body to the end of the file; this can be more than
            // the chunk's length if other chunks follow.
            dataAvailable = wav.size() - (at + 8);
        }
        at += 8 + length + (length & 1);
    }
    EXPECT_TRUE(haveFormat);
    // 115200 bytes at 4 bytes per frame is 28800 frames, about 0.65 seconds at 44100 frames per
    // second.
    EXPECT_EQ(dataBytes, 115200);
    EXPECT_GE(dataAvailable, 115200);
}

}  // namespace
