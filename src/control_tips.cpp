/*
 * Sets the main form's tooltips. Each text is given either to one control or to the same control
 * of every pedal listed.
 */
#include "control_tips.h"

#include <initializer_list>

#include "main_form_ui.h"

namespace {

// The texts hold ×, − and non-ASCII signs, so they are read as UTF-8.
void tip(QWidget* control, const char* text) {
    control->setToolTip(QString::fromUtf8(text));
}

// One text for a group, such as the clutch, brake and throttle copies of a control.
void tip(std::initializer_list<QWidget*> controls, const char* text) {
    for (QWidget* control : controls) {
        tip(control, text);
    }
}

}  // namespace

void describeControls(MainFormUi& ui) {
    tip(ui.showOverlayButton, "Shows the overlay: the settings the hotkeys change, over the game.");
    tip(ui.hotkeysButton,
        "Sets the keys and game-controller buttons that change pedal settings while a game runs, "
        "and what the overlay shows.");
    tip(ui.gameProfilesButton, "Pedal settings kept per game, loaded when the game starts.");
    tip(ui.refreshButton, "Looks again for Quorvane units plugged in.");
    tip(ui.loadFromUnitButton, "Reads the settings stored in the unit and shows them here.");
    tip(ui.saveToUnitButton,
        "Stores the settings shown here in the unit, so that it keeps them when it is powered off. "
        "Until then it uses them only until it is unplugged.");
    tip(ui.loadFileButton,
        "Loads pedal settings from an XML settings file and sends them to the unit (Ctrl+O).");
    tip(ui.saveFileButton, "Saves the settings shown here to an XML settings file (Ctrl+S).");
    tip(ui.resetButton,
        "Puts all three pedals back to their defaults: full calibration range, no dead zones, full "
        "output, linear curve.");
    tip(ui.firmwareUpdateButton, "Replaces the unit's firmware with an image file.");

    // Rest is tipped for all three pedals, but the press buttons and end dead zones only for the
    // clutch and throttle, the ones these groups list.
    tip({ui.clutchRestButton, ui.brakeRestButton, ui.throttleRestButton},
        "Takes the pedal's present raw reading as its rest position: 0 % travel.");
    tip({ui.clutchPressButton, ui.throttlePressButton},
        "Takes the pedal's present raw reading as fully pressed: 100 % travel.");
    // For example, a start dead zone of 12 % is stored as 1200, and 0 % as 0.
    tip({ui.clutchStartDeadZone, ui.brakeStartDeadZone, ui.throttleStartDeadZone},
        "Percent of the travel, from rest, that gives no output yet. A settings file stores it as "
        "100 × percent (5 % as 500).");
    tip({ui.clutchEndDeadZone, ui.throttleEndDeadZone},
        "Percent of the travel, before the full press, that already gives full output. A settings "
        "file stores it as 100 × percent (5 % as 500).");
    // The stored value runs opposite to the one shown: a file's 2500 reads as (10000 − 2500) / 100
    // = 75 %, and 100 % stores as 0.
    tip(ui.brakeMaxForce,
        "Percent of the brake's travel at which full output is reached; pressing further adds "
        "nothing. 100 uses the whole travel. A settings file stores it as 10000 − 100 × percent "
        "(75 % as 2500).");
    // The full range runs from 0 % stored as 0 to 100 % stored as 1000.
    tip(ui.brakeOutputLimit,
        "The brake's highest output, in percent of full output; the curve is scaled to it. A "
        "settings file stores it as 10 × percent (80 % as 800).");
    tip({ui.clutchLinearButton, ui.brakeLinearButton, ui.throttleLinearButton},
        "Output follows the travel in a straight line.");
    tip({ui.clutchExponentialButton, ui.brakeExponentialButton, ui.throttleExponentialButton},
        "Output follows a power curve shaped by the exponent below.");
    // The ends of the range, −32.0 and 32.0, store as 767 and 64767. Both lie within 0 to 65535.
    tip({ui.clutchExponent, ui.brakeExponent, ui.throttleExponent},
        "Shape of the exponential curve, −32.0 to 32.0: above 0 the output rises late (10.0 is the "
        "travel squared), below 0 early, 0 is a straight line. A settings file stores it as "
        "32767 + 1000 × value (10.0 as 42767).");
    tip({ui.clutchOnePointButton, ui.brakeOnePointButton, ui.throttleOnePointButton},
        "The curve bends at one point, set below or by dragging its dot on the curve.");
    // The ends −49 and 49 store as 10 and 990, around 500 for the middle.
    tip({ui.clutchOnePointValue, ui.brakeOnePointValue, ui.throttleOnePointValue},
        "Output at the bend, in percent off the middle: −49 to 49, 0 is half output. A settings "
        "file stores it as 500 + 10 × value (10 as 600).");
    tip({ui.clutchOnePointOffset, ui.brakeOnePointOffset, ui.throttleOnePointOffset},
        "Travel at the bend, in percent off the middle: −49 to 49, 0 is half travel. A settings "
        "file stores it as 500 + 10 × value (10 as 600).");
    tip({ui.clutchMultiPointButton, ui.brakeMultiPointButton, ui.throttleMultiPointButton},
        "The curve runs through nine points at 10 % to 90 % of the travel, set below or by "
        "dragging their dots on the curve.");
    tip({ui.clutchMultiPointIndex, ui.brakeMultiPointIndex, ui.throttleMultiPointIndex},
        "Which of the nine points the box below sets: point n lies at n × 10 % of the travel.");
    // A point's output is relative to the output limit: with the brake's limit at 80 %, a point at
    // 50 % gives 40 % of full output.
    tip({ui.clutchMultiPointValue, ui.brakeMultiPointValue, ui.throttleMultiPointValue},
        "Output at the chosen point, in percent of the output limit. A settings file stores it as "
        "10 × percent (35 % as 350).");
    tip({ui.clutchDeadZoneGraph, ui.brakeDeadZoneGraph, ui.throttleDeadZoneGraph},
        "The pedal's raw reading, with the dead zones shaded.");
    tip({ui.clutchInputGraph, ui.brakeInputGraph, ui.throttleInputGraph},
        "The pedal's travel after calibration and dead zones.");
    // The right-click choices and dragging are what make this graph editable; the other graphs
    // only show readings.
    tip({ui.clutchCurveGraph, ui.brakeCurveGraph, ui.throttleCurveGraph},
        "Response curve: travel across, output up, in percent. Drag a One Point or Multi Point dot "
        "to move it; right-click for ready curves.");
    tip({ui.clutchOutputGraph, ui.brakeOutputGraph, ui.throttleOutputGraph},
        "The output the unit sends to the game.");
}
