#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>

#include "editor_spin_box.h"
#include "picture_box.h"

// The controls of the main window at their fixed places, built by setupUi. Nothing is connected
// here: the window's controller does that once the start values are in, so laying the window out
// runs none of its handlers.
//
// Every control of a pedal that has a handler carries the pedal's tag ("CLUTCH", "BREAK",
// "THROTTLE") in its "tag" property; the brake's output-limit box has none.
struct MainFormUi {
    // `window` becomes the main window: title, font, and the layout of 1254 x 730 with all the
    // controls, which the window scrolls when it is smaller and centres when it is larger.
    // The layout's client area.
    static constexpr QSize kLayoutSize{1254, 730};

    void setupUi(QWidget* window);

    // On the window, from the top of the stacking order down.
    QPushButton* showOverlayButton;
    QPushButton* hotkeysButton;
    QPushButton* gameProfilesButton;
    QLabel* dataRateLabel;  // data rate; sized to its text, so call adjustSize() after setText()
    QPushButton* refreshButton;
    QTabWidget* familyTabs;  // hidden until a unit is connected
    // The window's controls lie on `layoutPage`, at their fixed places; the window shows it
    // through `layoutArea`.
    QScrollArea* layoutArea;
    QWidget* layoutPage;
    QWidget* familyPage;
    QTabWidget* unitTabs;
    QWidget* templatePage;  // template page, holds the editor until the controller moves it
    PictureBox* logoBox;
    QLabel* connectHint;       // shows while familyTabs is hidden
    QLabel* connectChecklist;  // below connectHint: what to check when no unit turns up

    // On the template page templatePage.
    QPushButton* loadFromUnitButton;
    QPushButton* saveToUnitButton;
    QPushButton* loadFileButton;
    QPushButton* saveFileButton;
    QPushButton* resetButton;
    QPushButton* firmwareUpdateButton;
    QPushButton* firmwareInfo;  // disabled, a three-line text panel; lines are separated by "\n"
    QGroupBox* clutchGroup;
    QGroupBox* brakeGroup;
    QGroupBox* throttleGroup;

    // Clutch.
    QGroupBox* clutchCalibrationGroup;
    PictureBox* clutchDeadZoneGraph;
    QPushButton* clutchRestButton;
    QPushButton* clutchPressButton;
    EditorSpinBox* clutchStartDeadZone;
    EditorSpinBox* clutchEndDeadZone;
    QLabel* clutchStartDeadZoneLabel;  // "Startpoint Deadzone"
    QLabel* clutchEndDeadZoneLabel;    // "Endpoint Deadzone"
    QGroupBox* clutchCurveGroup;
    QRadioButton* clutchLinearButton;
    QRadioButton* clutchExponentialButton;
    EditorSpinBox* clutchExponent;
    QRadioButton* clutchOnePointButton;
    EditorSpinBox* clutchOnePointValue;
    EditorSpinBox* clutchOnePointOffset;
    QRadioButton* clutchMultiPointButton;
    EditorSpinBox* clutchMultiPointIndex;
    EditorSpinBox* clutchMultiPointValue;
    PictureBox* clutchInputGraph;
    QLabel* clutchInputLabel;
    PictureBox* clutchCurveGraph;
    PictureBox* clutchOutputGraph;
    QLabel* clutchOutputLabel;

    // Brake (control names spell it "Break"); no full-press button, an output limit instead.
    QGroupBox* brakeCalibrationGroup;
    PictureBox* brakeDeadZoneGraph;
    QPushButton* brakeRestButton;
    EditorSpinBox* brakeStartDeadZone;
    EditorSpinBox* brakeMaxForce;  // "Maximum Brake Force"
    QLabel* brakeStartDeadZoneLabel;
    QLabel* brakeMaxForceLabel;
    QGroupBox* brakeCurveGroup;
    QLabel* brakeOutputLimitLabel;
    EditorSpinBox* brakeOutputLimit;
    QRadioButton* brakeLinearButton;
    QRadioButton* brakeExponentialButton;
    EditorSpinBox* brakeExponent;
    QRadioButton* brakeOnePointButton;
    EditorSpinBox* brakeOnePointValue;
    EditorSpinBox* brakeOnePointOffset;
    QRadioButton* brakeMultiPointButton;
    EditorSpinBox* brakeMultiPointIndex;
    EditorSpinBox* brakeMultiPointValue;
    PictureBox* brakeInputGraph;
    QLabel* brakeInputLabel;
    PictureBox* brakeCurveGraph;
    PictureBox* brakeOutputGraph;
    QLabel* brakeOutputLabel;

    // Throttle.
    QGroupBox* throttleCalibrationGroup;
    PictureBox* throttleDeadZoneGraph;
    QPushButton* throttleRestButton;
    QPushButton* throttlePressButton;
    EditorSpinBox* throttleStartDeadZone;
    EditorSpinBox* throttleEndDeadZone;
    QLabel* throttleStartDeadZoneLabel;  // "Startpoint Deadzone"
    QLabel* throttleEndDeadZoneLabel;    // "Endpoint Deadzone"
    QGroupBox* throttleCurveGroup;
    QRadioButton* throttleLinearButton;
    QRadioButton* throttleExponentialButton;
    EditorSpinBox* throttleExponent;
    QRadioButton* throttleOnePointButton;
    EditorSpinBox* throttleOnePointValue;
    EditorSpinBox* throttleOnePointOffset;
    QRadioButton* throttleMultiPointButton;
    EditorSpinBox* throttleMultiPointIndex;
    EditorSpinBox* throttleMultiPointValue;
    PictureBox* throttleInputGraph;
    QLabel* throttleInputLabel;
    PictureBox* throttleCurveGraph;
    PictureBox* throttleOutputGraph;
    QLabel* throttleOutputLabel;
};
