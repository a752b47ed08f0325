/*
 * Builds the "Load config filter" dialog at fixed pixel positions: one group box of ticked check
 * boxes per pedal, and Load and Cancel buttons. `askLoadSelection` runs it modally and, on Load,
 * reads the ticks into a LoadSelection; Escape is swallowed, so only Cancel or the close box leave
 * without one. Once shown, the dialog is centred on its screen's available area.
 */
#include "filter_form.h"

#include <QKeyEvent>
#include <QScreen>

#include "layout_fonts.h"
#include "layout_style.h"

namespace {

QGroupBox* groupBox(QWidget* parent, const char* name, const char* text, const QRect& geometry) {
    auto* box = new QGroupBox(QString::fromLatin1(text), parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(geometry);
    LayoutStyle::apply(box);
    return box;
}

// Every box starts ticked and sits 18 pixels in from its group's left edge; its size is set later,
// once the dialog font is in place.
QCheckBox* checkBox(QGroupBox* group, const char* name, const char* text, int y) {
    auto* box = new QCheckBox(QString::fromLatin1(text), group);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(true);
    box->move(18, y);
    return box;
}

// All buttons share one row, 75 by 23 pixels at y 175; only x differs.
QPushButton* button(QWidget* parent, const char* name, const char* text, int x) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, 175, 75, 23);
    return button;
}

}  // namespace

// The members are initialised in declaration order, so each group box exists before the check
// boxes that are made its children.
FilterForm::FilterForm(QWidget* parent)
    : QDialog(parent),
      clutchGroup(groupBox(this, "gb_Clutch", "Clutch", {12, 12, 151, 100})),
      clutchStartDeadZone(checkBox(clutchGroup, "cb_ClutchStartDead", "Startpoint deadzone", 19)),
      clutchEndDeadZone(checkBox(clutchGroup, "cb_ClutchEndDead", "Endpoint deadzone", 43)),
      clutchCurve(checkBox(clutchGroup, "cb_ClutchAdj", "Adjusment", 66)),
      brakeGroup(groupBox(this, "gb_Break", "Brake", {182, 12, 151, 121})),
      brakeStartDeadZone(checkBox(brakeGroup, "cb_BreakStartDead", "Startpoint deadzone", 19)),
      brakeMaxForce(checkBox(brakeGroup, "cb_BreakEndDead", "Maximum Brake Force", 43)),
      brakeOutputLimit(checkBox(brakeGroup, "cb_BreakBreakLimit", "Brake Output Limit", 66)),
      brakeCurve(checkBox(brakeGroup, "cb_BreakAdj", "Adjusment", 89)),
      throttleGroup(groupBox(this, "gb_Throttle", "Throttle", {349, 12, 151, 100})),
      throttleStartDeadZone(checkBox(throttleGroup, "cb_ThrottleStartDead", "Startpoint deadzone", 19)),
      throttleEndDeadZone(checkBox(throttleGroup, "cb_ThrottleEndDead", "Endpoint deadzone", 43)),
      throttleCurve(checkBox(throttleGroup, "cb_ThrottleAdj", "Adjusment", 66)),
      loadButton(button(this, "bt_ok", "Load", 12)),
      cancelButton(button(this, "bt_cancel", "Cancel", 427)) {
    setWindowTitle(QStringLiteral("Load config filter"));
    setFixedSize(514, 213);
    // A dialog window takes the application's font, not its parent's; the boxes size themselves
    // to their texts in it.
    setFont(dialogFont());
    // Sizing must follow setFont: sized before it, the boxes would fit their texts to the
    // application font.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        box->adjustSize();
    }

    QWidget* const tabOrder[] = {
        loadButton,       cancelButton,          clutchStartDeadZone, clutchEndDeadZone,
        clutchCurve,      brakeStartDeadZone,    brakeMaxForce,       brakeCurve,
        brakeOutputLimit, throttleStartDeadZone, throttleEndDeadZone, throttleCurve};
    // Links each widget to the next, so the 12 widgets make 11 links and Tab walks the list from
    // Load onwards.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }
    // Where the Tab order starts, so a first Space cannot silently untick a box.
    loadButton->setFocus();

    connect(loadButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

LoadSelection FilterForm::selection() const {
    LoadSelection s;
    // The braced lists fill the clutch and throttle selections positionally in the struct's field
    // order, so they must follow it; the brake, with a fourth field, is set by name, its Maximum
    // Brake Force box feeding `loadEndDeadZone`.
    s.clutch = {clutchStartDeadZone->isChecked(), clutchEndDeadZone->isChecked(), clutchCurve->isChecked()};
    s.brake.loadStartDeadZone = brakeStartDeadZone->isChecked();
    s.brake.loadEndDeadZone = brakeMaxForce->isChecked();
    s.brake.loadCurve = brakeCurve->isChecked();
    s.brake.loadOutputLimit = brakeOutputLimit->isChecked();
    s.throttle = {throttleStartDeadZone->isChecked(), throttleEndDeadZone->isChecked(),
                  throttleCurve->isChecked()};
    return s;
}

std::optional<LoadSelection> FilterForm::askLoadSelection(QWidget* parent) {
    FilterForm form(parent);
    if (form.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return form.selection();
}

void FilterForm::keyPressEvent(QKeyEvent* event) {
    // No cancel button is assigned: leaving takes "Cancel" or the close box.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting and returning keeps QDialog's own handler from rejecting the dialog on Escape.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FilterForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // With no screen known the dialog stays where it was placed; frameGeometry includes the window
    // frame, so the whole window is centred.
    if (const QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}
