/*
 * Builds the whole main window in code: a scroll area holding a fixed-size form, a row of header
 * buttons, two nested tab widgets, and a template unit page with the unit commands and three pedal
 * groups. Every helper creates one control under its parent, names it, places it at absolute pixel
 * coordinates and returns it; no layout manager moves anything inside the form. The three pedals
 * share one builder and differ only by their PedalLayout, while CalibrationControls and
 * AdjustmentControls hold references to MainFormUi's own pointer members, so the builders fill
 * those members directly. setupUi creates everything, fixes the stacking order, and runs
 * describeControls last, once every control exists.
 */
#include "main_form_ui.h"

#include <QButtonGroup>
#include <QKeySequence>
#include <QTabBar>
#include <QVBoxLayout>
#include <initializer_list>

#include "control_tips.h"
#include "editor_units.h"
#include "layout_fonts.h"
#include "layout_style.h"
#include "palette_follower.h"
#include "scheme_colours.h"

namespace {

// Passing the parent to the constructor hands ownership to Qt, so no caller deletes a control. The
// geometry is in the parent's coordinates and stays where it is put.
template <class Control>
Control* place(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* control = new Control(parent);
    control->setObjectName(name);
    control->setGeometry(geometry);
    return control;
}

QPushButton* makeButton(QWidget* parent, const QString& name, const QRect& geometry, const QString& text) {
    auto* button = place<QPushButton>(parent, name, geometry);
    button->setText(text);
    return button;
}

// Labels and radio buttons take the size of their text.
template <class Control>
Control* makeTextSized(QWidget* parent, const QString& name, const QPoint& position, const QString& text) {
    // The empty size is a placeholder: adjustSize, called after the text is set, keeps the
    // top-left position and fits width and height to the text.
    auto* control = place<Control>(parent, name, {position, QSize()});
    control->setText(text);
    control->adjustSize();
    return control;
}

QGroupBox* makeGroup(QWidget* parent, const QString& name, const QRect& geometry, const QString& title) {
    auto* group = place<QGroupBox>(parent, name, geometry);
    group->setTitle(title);
    LayoutStyle::apply(group);
    return group;
}

PictureBox* makePicture(QWidget* parent, const QString& name, const QRect& geometry, bool bordered) {
    auto* box = place<PictureBox>(parent, name, geometry);
    box->setBordered(bordered);
    return box;
}

// Range, step, decimals and start value come from the editor's own table, so a box always
// keeps the resolution its field needs.
EditorSpinBox* makeSpin(QWidget* parent, const QString& name, const QRect& geometry, EditorKind kind) {
    auto* box = place<EditorSpinBox>(parent, name, geometry);
    box->setFormat(editorFormat(kind));
    return box;
}

template <class Control>
Control* tagged(Control* control, const QString& tag) {
    // The dynamic "tag" property names the pedal; the main form's channelForTag reads it to find
    // the current unit's channel. Controls built without it, such as the labels, cannot be traced
    // to a pedal that way.
    control->setProperty("tag", tag);
    return control;
}

// The pedal group's shape; the brake's calibration has no full-press button, so its dead-zone
// row and everything below it sit higher.
struct PedalLayout {
    QString name;   // middle of the control names: "Clutch", "Break", "Throttle"
    QString title;  // shown to the user: "Clutch", "Brake", "Throttle"
    QString tag;
    int x;
    // 167 for clutch and throttle, 136 for the brake: the 31 pixels the missing press button row
    // would take.
    int calibrationHeight;
    // Rest button at 52 and press button at 81 are 29 apart, which is why the brake's row at 87
    // sits 29 above the others' 116.
    int deadZoneRowY;
    QString startLabelName;
    QString endLabelName;
    QString endLabelText;
    // The adjustment group moves up by the same 31 pixels and grows by them (192 + 297 = 161 + 328
    // = 489), so each group ends at the same height inside the 496-pixel pedal group.
    int adjustmentY;
    int adjustmentHeight;
    // The brake's 35 pixels make room for the output-limit row set at the top of its adjustment
    // group.
    int adjustmentShift;  // how much lower the adjustment controls lie
    EditorKind endDeadKind;
};

// Groups are 400 wide, so x = 19, 425 and 831 leave six pixels between neighbours (19 + 400 + 6 =
// 425).
const PedalLayout kClutchLayout{.name = "Clutch",
                                .title = "Clutch",
                                .tag = "CLUTCH",
                                .x = 19,
                                .calibrationHeight = 167,
                                .deadZoneRowY = 116,
                                .startLabelName = "label6",
                                .endLabelName = "label5",
                                .endLabelText = "Endpoint Deadzone",
                                .adjustmentY = 192,
                                .adjustmentHeight = 297,
                                .adjustmentShift = 0,
                                .endDeadKind = EditorKind::EndDeadZone};
const PedalLayout kBrakeLayout{.name = "Break",
                               .title = "Brake",
                               .tag = "BREAK",
                               .x = 425,
                               .calibrationHeight = 136,
                               .deadZoneRowY = 87,
                               .startLabelName = "lb_Break_startdead",
                               .endLabelName = "lb_Break_enddead",
                               .endLabelText = "Maximum Brake Force",
                               .adjustmentY = 161,
                               .adjustmentHeight = 328,
                               .adjustmentShift = 35,
                               .endDeadKind = EditorKind::MaxBrakeForce};
const PedalLayout kThrottleLayout{.name = "Throttle",
                                  .title = "Throttle",
                                  .tag = "THROTTLE",
                                  .x = 831,
                                  .calibrationHeight = 167,
                                  .deadZoneRowY = 116,
                                  .startLabelName = "label9",
                                  .endLabelName = "label8",
                                  .endLabelText = "Endpoint Deadzone",
                                  .adjustmentY = 192,
                                  .adjustmentHeight = 297,
                                  .adjustmentShift = 0,
                                  .endDeadKind = EditorKind::EndDeadZone};

// The pattern's %1 takes the layout's name, e.g. "gb_%1Calibration" with the clutch gives
// "gb_ClutchCalibration".
QString pedalName(const char* pattern, const PedalLayout& pedal) {
    return QString::fromLatin1(pattern).arg(pedal.name);
}

// Each reference is bound to a MainFormUi pointer member; assigning through it in buildCalibration
// sets that member, even though the struct is passed const. pressHit is a plain pointer so the
// brake can pass null.
struct CalibrationControls {
    QGroupBox*& group;
    PictureBox*& deadZone;
    QPushButton*& restHit;
    QPushButton** pressHit;  // none for the brake
    EditorSpinBox*& startDead;
    EditorSpinBox*& endDead;
    QLabel*& startLabel;
    QLabel*& endLabel;
};

void buildCalibration(QGroupBox* pedalGroup, const PedalLayout& pedal, const CalibrationControls& c) {
    c.group = makeGroup(pedalGroup, pedalName("gb_%1Calibration", pedal),
                        {6, 19, 388, pedal.calibrationHeight}, QStringLiteral("Calibration"));
    c.deadZone =
        tagged(makePicture(c.group, pedalName("pb_%1_Deadzone", pedal), {6, 19, 376, 27}, true), pedal.tag);
    c.restHit = tagged(makeButton(c.group, pedalName("bt_%1_RestHit", pedal), {6, 52, 376, 23},
                                  QStringLiteral("Set pedal to rest position and hit this button")),
                       pedal.tag);
    // With no press button the brake's dead-zone row takes the higher deadZoneRowY instead.
    if (c.pressHit != nullptr) {
        *c.pressHit = tagged(makeButton(c.group, pedalName("bt_%1_PressHit", pedal), {6, 81, 376, 23},
                                        QStringLiteral("Press pedal all to way down and hit this button")),
                             pedal.tag);
    }
    const int row = pedal.deadZoneRowY;
    c.startDead = tagged(
        makeSpin(c.group, pedalName("nud_%1_startdead", pedal), {6, row, 130, 20}, EditorKind::StartDeadZone),
        pedal.tag);
    c.endDead =
        tagged(makeSpin(c.group, pedalName("nud_%1_enddead", pedal), {252, row, 130, 20}, pedal.endDeadKind),
               pedal.tag);
    // Labels sit 26 pixels under their spin boxes; the start label is always called "Startpoint
    // Deadzone", the end label's text comes from the layout.
    c.startLabel = makeTextSized<QLabel>(c.group, pedal.startLabelName, {33, row + 26},
                                         QStringLiteral("Startpoint Deadzone"));
    c.endLabel = makeTextSized<QLabel>(c.group, pedal.endLabelName, {247, row + 26}, pedal.endLabelText);
}

struct AdjustmentControls {
    QGroupBox*& group;
    QRadioButton*& linear;
    QRadioButton*& exponential;
    EditorSpinBox*& expValue;
    QRadioButton*& onePoint;
    EditorSpinBox*& onePointValue;
    EditorSpinBox*& onePointOffset;
    QRadioButton*& multiPoint;
    EditorSpinBox*& multiPointIndex;
    EditorSpinBox*& multiPointValue;
    PictureBox*& input;
    QLabel*& inputLabel;
    PictureBox*& adjustment;
    PictureBox*& output;
    QLabel*& outputLabel;
};

// 0, 50 and 100 % of travel under the curve box and of output left of it, beside the plot's
// major ticks; outside the box, so that its own pixels stay as the layout has them. Below the
// brake's box lie only 8 pixels of its group, so the numbers there are as tall as their digits,
// which reach no lower than the baseline.
void addCurveScale(QWidget* group, const QRect& curveBox) {
    const QFont small = dialogFont(6);
    // For the 210 × 209 curve box this gives plotLeft = left + 10, plotWidth = 199 and plotHeight
    // = 198.
    const int plotLeft = curveBox.left() + 10;
    const int plotWidth = curveBox.width() - 11;
    const int plotHeight = curveBox.height() - 11;
    const auto number = [&](int percent) {
        auto* label = new QLabel(QString::number(percent), group);
        label->setFont(small);
        label->adjustSize();
        return label;
    };
    for (const int percent : {0, 50, 100}) {
        QLabel* output = number(percent);
        QRect place = output->geometry();
        place.moveRight(curveBox.left() - 2);
        // Multiplying before dividing keeps the 50 % mark exact: 50 * 198 / 100 = 99, so for a box
        // at top 75 the label centres on 75 + 198 - 99 = 174. Right edges stay two pixels left of
        // the box.
        place.moveTop(curveBox.top() + plotHeight - percent * plotHeight / 100 - place.height() / 2);
        output->setGeometry(place);

        QLabel* travel = number(percent);
        // bottom() is top + height - 1, so the numbers start on the first row below the box; their
        // height is only the font's ascent.
        place = QRect(0, curveBox.bottom() + 1, travel->width(), travel->fontMetrics().ascent());
        // For a box whose left is 123: 0 % at 133, 50 % at 232, 100 % at 332.
        const int across = plotLeft + percent * plotWidth / 100;
        // The ends keep inside the plot's width, the middle sits on its tick.
        if (percent == 0) {
            place.moveLeft(across);
        } else if (percent == 100) {
            place.moveRight(across);
        } else {
            place.moveLeft(across - place.width() / 2);
        }
        // Top alignment makes the digits start at the top of a rectangle cut to the ascent, so
        // nothing is drawn below the baseline.
        travel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        travel->setGeometry(place);
    }
}

void buildAdjustment(QGroupBox* pedalGroup, const PedalLayout& pedal, const AdjustmentControls& c) {
    c.group = makeGroup(pedalGroup, pedalName("gb_%1_Adjustment", pedal),
                        {6, pedal.adjustmentY, 388, pedal.adjustmentHeight}, QStringLiteral("Adjustment"));
    // Every lambda below adds dy, so each adjustment control moves down together for the brake and
    // stays put (dy = 0) for the others.
    const int dy = pedal.adjustmentShift;
    // Same parent, so the four kinds exclude each other.
    const auto radio = [&](const char* pattern, QPoint position, const char* text) {
        return tagged(makeTextSized<QRadioButton>(c.group, pedalName(pattern, pedal),
                                                  position + QPoint(0, dy), QString::fromLatin1(text)),
                      pedal.tag);
    };
    const auto spin = [&](const char* pattern, QPoint position, EditorKind kind) {
        return tagged(
            makeSpin(c.group, pedalName(pattern, pedal), {position + QPoint(0, dy), QSize(61, 20)}, kind),
            pedal.tag);
    };
    const auto picture = [&](const char* pattern, QRect geometry, bool bordered) {
        return tagged(makePicture(c.group, pedalName(pattern, pedal), geometry.translated(0, dy), bordered),
                      pedal.tag);
    };
    const auto label = [&](const char* pattern, QPoint position, const char* text) {
        return makeTextSized<QLabel>(c.group, pedalName(pattern, pedal), position + QPoint(0, dy),
                                     QString::fromLatin1(text));
    };

    c.linear = radio("rb_%1_Linear", {23, 32}, "Linear");
    // Linear starts on so that one kind is always checked before the Tab-stop loop below runs.
    c.linear->setChecked(true);
    c.exponential = radio("rb_%1_Exponential", {23, 55}, "Exponential");
    c.expValue = spin("nup_%1_ExpValue", {34, 78}, EditorKind::Exponent);
    c.onePoint = radio("rb_%1_OnePoint", {24, 121}, "One Point");
    c.onePointValue = spin("nud_%1_OPvalue", {35, 144}, EditorKind::OnePointValue);
    c.onePointOffset = spin("nud_%1_OPoffset", {35, 170}, EditorKind::OnePointOffset);
    c.multiPoint = radio("rb_%1_MultiPoint", {24, 205}, "Multi Point");
    // One group whose only Tab stop is the kind that is on. Qt moves the stop when a kind is
    // clicked, but not when a page change, a reset or a file load switches it, and Space on a
    // kind that is off would change the curve.
    auto* curveKinds = new QButtonGroup(c.group);
    const auto keepTabStop = [](QAbstractButton* kind, bool on) {
        kind->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
    };
    for (QRadioButton* kind : {c.linear, c.exponential, c.onePoint, c.multiPoint}) {
        curveKinds->addButton(kind);
        keepTabStop(kind, kind->isChecked());
    }
    // buttonToggled fires for the button going off and the one going on, including switches made
    // through setChecked, so exactly one kind keeps StrongFocus after any change. curveKinds as
    // context ends the connection with the group.
    QObject::connect(curveKinds, &QButtonGroup::buttonToggled, curveKinds, keepTabStop);
    c.multiPointIndex = spin("nud_%1_MPindex", {35, 228}, EditorKind::MultiPointIndex);
    c.multiPointValue = spin("nud_%1_MPvalue", {35, 254}, EditorKind::MultiPointValue);
    c.input = picture("pb_%1_Input", {133, 27, 200, 25}, true);
    c.inputLabel = label("lb_%1_Input", {209, 58}, "Input");
    c.adjustment = picture("pb_%1_Adjustment", {123, 75, 210, 209}, false);
    // Called with the picture's geometry after it is placed, so the scale follows the brake's dy
    // shift.
    addCurveScale(c.group, c.adjustment->geometry());
    c.output = picture("pb_%1_Output", {347, 75, 29, 199}, true);
    c.outputLabel = label("lb_%1_Output", {340, 275}, "Output");
}

QGroupBox* buildPedal(QWidget* page, const PedalLayout& pedal, const CalibrationControls& calibration,
                      const AdjustmentControls& adjustment) {
    // Every pedal group is 400 × 496 at y = 82 on the page; only x differs.
    auto* group = makeGroup(page, pedalName("gb_%1", pedal), {pedal.x, 82, 400, 496}, pedal.title);
    buildCalibration(group, pedal, calibration);
    buildAdjustment(group, pedal, adjustment);
    return group;
}

// A control listed earlier ends up above a later one.
void stackTopDown(std::initializer_list<QWidget*> controls) {
    // raise puts a widget on top of its siblings, so raising in reverse makes the first one listed
    // the last raised and topmost.
    for (auto it = std::rbegin(controls); it != std::rend(controls); ++it) {
        (*it)->raise();
    }
}

QTabWidget* makeTabControl(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* tabs = place<QTabWidget>(parent, name, geometry);
    LayoutStyle::apply(tabs);
    // The pages start 22 pixels down; taller tabs would reach into them.
    tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 22px; }"));
    return tabs;
}

QWidget* addPage(QTabWidget* tabs, const QString& name, const QString& text) {
    // Created without a parent; addTab reparents the page to the tab widget, which then owns it.
    auto* page = new QWidget;
    page->setObjectName(name);
    tabs->addTab(page, text);
    return page;
}

}  // namespace

void MainFormUi::setupUi(QWidget* window) {
    window->setWindowTitle(QStringLiteral("Quorvane - Tunewell - v2.0"));
    // CustomizeWindowHint turns off the default decorations, so the window shows only the title,
    // system menu, minimise, maximise and close buttons named here.
    window->setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowCloseButtonHint);
    window->setFont(dialogFont(8.25));
    window->resize(kLayoutSize);

    // The zero-margin layout makes the scroll area fill the window; the form inside keeps
    // kLayoutSize, so a smaller window scrolls and a larger one shows the form centred.
    layoutArea = new QScrollArea(window);
    layoutArea->setFrameShape(QFrame::NoFrame);
    layoutArea->setAlignment(Qt::AlignCenter);
    auto* fill = new QVBoxLayout(window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(layoutArea);
    // Unnamed: the layout's controls lie on it as they would on the window itself.
    auto* form = new QWidget;
    form->setFixedSize(kLayoutSize);
    layoutArea->setWidget(form);
    layoutPage = form;

    showOverlayButton = makeButton(form, QStringLiteral("bt_showactualconfig"), {834, 12, 124, 34},
                                   QStringLiteral("Show Overlay"));
    // Broken where the 141-pixel button wraps it.
    hotkeysButton = makeButton(form, QStringLiteral("bt_keys"), {964, 12, 141, 34},
                               QStringLiteral("Controls and Overlay\nconfiguration"));
    gameProfilesButton = makeButton(form, QStringLiteral("bt_gameProfiles"), {704, 12, 124, 34},
                                    QStringLiteral("Game profiles"));
    dataRateLabel =
        makeTextSized<QLabel>(form, QStringLiteral("label1"), {1111, 53}, QStringLiteral("label1"));
    refreshButton =
        makeButton(form, QStringLiteral("bt_refdev"), {1111, 12, 131, 34}, QStringLiteral("Refresh devices"));

    // Hidden at first; the connect hint and checklist lie inside its rectangle, and being listed
    // after it in the stacking order, are covered by it once it is shown.
    familyTabs = makeTabControl(form, QStringLiteral("tc_Family"), {-3, 97, 1263, 638});
    familyTabs->setVisible(false);
    familyPage = addPage(familyTabs, QStringLiteral("tabPage1"), QStringLiteral("Pedal Unit"));
    unitTabs = makeTabControl(familyPage, QStringLiteral("tc_Product"), {-1, 6, 1260, 628});
    // The template page is the first unit page; its pedal editors are the single set the main form
    // moves onto whichever unit page is selected.
    templatePage = addPage(unitTabs, QStringLiteral("tp_Product"), QStringLiteral("Korvix"));

    logoBox = makePicture(form, QStringLiteral("pb_logo"), {4, -1, 345, 92}, false);
    connectHint = makeTextSized<QLabel>(form, QStringLiteral("label10"), {405, 351},
                                        QStringLiteral("Please connect a Quorvane device to computer."));
    connectHint->setFont(dialogFont(15.75, true));
    // Sized again because the first adjustSize measured the text in the old font.
    connectHint->adjustSize();
    connectChecklist = new QLabel(form);
    connectChecklist->setObjectName(QStringLiteral("connectChecklist"));
    connectChecklist->setText(
        QStringLiteral("If it is plugged in, check:\n"
                       "\u2022 the cable, and try another USB port;\n"
                       "\u2022 that lsusb lists the unit as 03eb:2406;\n"
                       "\u2022 that an access rule (udev) lets you open it;\n"
                       "then press \"Refresh devices\"."));
    connectChecklist->setFont(dialogFont(9.75));
    connectChecklist->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connectChecklist->adjustSize();
    // The checklist shares the hint's left edge and starts 12 pixels under its last row.
    connectChecklist->move(connectHint->x(), connectHint->geometry().bottom() + 12);

    stackTopDown({showOverlayButton, hotkeysButton, gameProfilesButton, dataRateLabel, refreshButton,
                  familyTabs, logoBox, connectHint, connectChecklist});

    const auto pageButton = [&](const char* name, int x, const char* text) {
        return makeButton(templatePage, QString::fromLatin1(name), {x, 23, 170, 53},
                          QString::fromLatin1(text));
    };
    loadFromUnitButton = pageButton("bt_LoadPedal", 19, "Load setting from Pedal");
    saveToUnitButton = pageButton("bt_SavePedal", 195, "Save setting to Pedal");
    loadFileButton = pageButton("bt_LoadFile", 371, "Load settings from file");
    saveFileButton = pageButton("bt_SaveFile", 547, "Save settings to file");
    // The platform's standard Open and Save key sequences, so the keys match the desktop's
    // convention.
    loadFileButton->setShortcut(QKeySequence::Open);
    saveFileButton->setShortcut(QKeySequence::Save);
    resetButton = pageButton("bt_ResetDefault", 723, "Reset to default");
    firmwareUpdateButton = pageButton("bt_FWUpdate", 899, "Firmware update");
    firmwareInfo = makeButton(templatePage, QStringLiteral("bt_FWinfo"), {1075, 23, 156, 53},
                              QStringLiteral("HW Version:\n--Build Num--\n--Build Data--"));
    // Disabled so it takes no clicks; it serves only as the multi-line firmware information text
    // set later.
    firmwareInfo->setEnabled(false);
    // A text display, not a command: disabled, but its text must stay readable (4.5 : 1 at least).
    PaletteFollower::follow(firmwareInfo, SchemeColours::keepDisabledTextReadable);

    // The press button is passed by address because the calibration builder sets it through a
    // pointer; the other members are bound by reference.
    clutchGroup =
        buildPedal(templatePage, kClutchLayout,
                   {clutchCalibrationGroup, clutchDeadZoneGraph, clutchRestButton, &clutchPressButton,
                    clutchStartDeadZone, clutchEndDeadZone, clutchStartDeadZoneLabel, clutchEndDeadZoneLabel},
                   {clutchCurveGroup, clutchLinearButton, clutchExponentialButton, clutchExponent,
                    clutchOnePointButton, clutchOnePointValue, clutchOnePointOffset, clutchMultiPointButton,
                    clutchMultiPointIndex, clutchMultiPointValue, clutchInputGraph, clutchInputLabel,
                    clutchCurveGraph, clutchOutputGraph, clutchOutputLabel});
    // The brake passes null for the press button, and its end-dead-zone slot is filled by
    // brakeMaxForce, built with the MaxBrakeForce kind from its layout.
    brakeGroup =
        buildPedal(templatePage, kBrakeLayout,
                   {brakeCalibrationGroup, brakeDeadZoneGraph, brakeRestButton, nullptr, brakeStartDeadZone,
                    brakeMaxForce, brakeStartDeadZoneLabel, brakeMaxForceLabel},
                   {brakeCurveGroup, brakeLinearButton, brakeExponentialButton, brakeExponent,
                    brakeOnePointButton, brakeOnePointValue, brakeOnePointOffset, brakeMultiPointButton,
                    brakeMultiPointIndex, brakeMultiPointValue, brakeInputGraph, brakeInputLabel,
                    brakeCurveGraph, brakeOutputGraph, brakeOutputLabel});
    // Both sit in the band at the top of the brake's curve group that the 35-pixel shift freed;
    // the first radio button now starts at 32 + 35 = 67.
    brakeOutputLimitLabel = makeTextSized<QLabel>(brakeCurveGroup, QStringLiteral("lb_Break_OutputLimit"),
                                                  {120, 22}, QStringLiteral("Brake Output Limit"));
    // The output limit is the brake's own field, found without a tag.
    brakeOutputLimit = makeSpin(brakeCurveGroup, QStringLiteral("nud_Break_outputlimit"), {249, 19, 100, 20},
                                EditorKind::OutputLimit);
    throttleGroup = buildPedal(
        templatePage, kThrottleLayout,
        {throttleCalibrationGroup, throttleDeadZoneGraph, throttleRestButton, &throttlePressButton,
         throttleStartDeadZone, throttleEndDeadZone, throttleStartDeadZoneLabel, throttleEndDeadZoneLabel},
        {throttleCurveGroup, throttleLinearButton, throttleExponentialButton, throttleExponent,
         throttleOnePointButton, throttleOnePointValue, throttleOnePointOffset, throttleMultiPointButton,
         throttleMultiPointIndex, throttleMultiPointValue, throttleInputGraph, throttleInputLabel,
         throttleCurveGraph, throttleOutputGraph, throttleOutputLabel});
    // Runs last, so every control it is given already exists and carries its final name.
    describeControls(*this);
}
