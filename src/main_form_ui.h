#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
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
    // `form` becomes the 1254 x 730 main window: title, fixed size, font and all controls.
    void setupUi(QWidget* form);

    // On the window, from the top of the stacking order down.
    QPushButton* bt_showactualconfig;
    QPushButton* bt_keys;
    QLabel* dataRateLabel;  // data rate; sized to its text, so call adjustSize() after setText()
    QPushButton* bt_refdev;
    QTabWidget* tc_Family;  // hidden until a unit is connected
    QWidget* familyPage;
    QTabWidget* tc_Product;
    QWidget* tp_Product;  // template page, holds the editor until the controller moves it
    PictureBox* pb_logo;
    QLabel* connectHint;  // shows while tc_Family is hidden

    // On the template page tp_Product.
    QPushButton* bt_LoadPedal;
    QPushButton* bt_SavePedal;
    QPushButton* bt_LoadFile;
    QPushButton* bt_SaveFile;
    QPushButton* bt_ResetDefault;
    QPushButton* bt_FWUpdate;
    QPushButton* bt_FWinfo;  // disabled, a three-line text panel; lines are separated by "\n"
    QGroupBox* gb_Clutch;
    QGroupBox* gb_Break;
    QGroupBox* gb_Throttle;

    // Clutch.
    QGroupBox* gb_ClutchCalibration;
    PictureBox* pb_Clutch_Deadzone;
    QPushButton* bt_Clutch_RestHit;
    QPushButton* bt_Clutch_PressHit;
    EditorSpinBox* nud_Clutch_startdead;
    EditorSpinBox* nud_Clutch_enddead;
    QLabel* clutchStartDeadZoneLabel;  // "Startpoint Deadzone"
    QLabel* clutchEndDeadZoneLabel;    // "Endpoint Deadzone"
    QGroupBox* gb_Clutch_Adjustment;
    QRadioButton* rb_Clutch_Linear;
    QRadioButton* rb_Clutch_Exponential;
    EditorSpinBox* nup_Clutch_ExpValue;
    QRadioButton* rb_Clutch_OnePoint;
    EditorSpinBox* nud_Clutch_OPvalue;
    EditorSpinBox* nud_Clutch_OPoffset;
    QRadioButton* rb_Clutch_MultiPoint;
    EditorSpinBox* nud_Clutch_MPindex;
    EditorSpinBox* nud_Clutch_MPvalue;
    PictureBox* pb_Clutch_Input;
    QLabel* lb_Clutch_Input;
    PictureBox* pb_Clutch_Adjustment;
    PictureBox* pb_Clutch_Output;
    QLabel* lb_Clutch_Output;

    // Brake (control names spell it "Break"); no full-press button, an output limit instead.
    QGroupBox* gb_BreakCalibration;
    PictureBox* pb_Break_Deadzone;
    QPushButton* bt_Break_RestHit;
    EditorSpinBox* nud_Break_startdead;
    EditorSpinBox* nud_Break_enddead;  // "Maximum Brake Force"
    QLabel* lb_Break_startdead;
    QLabel* lb_Break_enddead;
    QGroupBox* gb_Break_Adjustment;
    QLabel* lb_Break_OutputLimit;
    EditorSpinBox* nud_Break_outputlimit;
    QRadioButton* rb_Break_Linear;
    QRadioButton* rb_Break_Exponential;
    EditorSpinBox* nup_Break_ExpValue;
    QRadioButton* rb_Break_OnePoint;
    EditorSpinBox* nud_Break_OPvalue;
    EditorSpinBox* nud_Break_OPoffset;
    QRadioButton* rb_Break_MultiPoint;
    EditorSpinBox* nud_Break_MPindex;
    EditorSpinBox* nud_Break_MPvalue;
    PictureBox* pb_Break_Input;
    QLabel* lb_Break_Input;
    PictureBox* pb_Break_Adjustment;
    PictureBox* pb_Break_Output;
    QLabel* lb_Break_Output;

    // Throttle.
    QGroupBox* gb_ThrottleCalibration;
    PictureBox* pb_Throttle_Deadzone;
    QPushButton* bt_Throttle_RestHit;
    QPushButton* bt_Throttle_PressHit;
    EditorSpinBox* nud_Throttle_startdead;
    EditorSpinBox* nud_Throttle_enddead;
    QLabel* throttleStartDeadZoneLabel;  // "Startpoint Deadzone"
    QLabel* throttleEndDeadZoneLabel;    // "Endpoint Deadzone"
    QGroupBox* gb_Throttle_Adjustment;
    QRadioButton* rb_Throttle_Linear;
    QRadioButton* rb_Throttle_Exponential;
    EditorSpinBox* nup_Throttle_ExpValue;
    QRadioButton* rb_Throttle_OnePoint;
    EditorSpinBox* nud_Throttle_OPvalue;
    EditorSpinBox* nud_Throttle_OPoffset;
    QRadioButton* rb_Throttle_MultiPoint;
    EditorSpinBox* nud_Throttle_MPindex;
    EditorSpinBox* nud_Throttle_MPvalue;
    PictureBox* pb_Throttle_Input;
    QLabel* lb_Throttle_Input;
    PictureBox* pb_Throttle_Adjustment;
    PictureBox* pb_Throttle_Output;
    QLabel* lb_Throttle_Output;
};
