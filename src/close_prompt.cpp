/*
 * Builds the three-button question shown when the window closes with settings the unit has not
 * stored, and maps the button that ended it to a Choice.
 */
#include "close_prompt.h"

#include <QPushButton>

ClosePrompt::ClosePrompt(QWidget* parent) : QMessageBox(parent) {
    setIcon(QMessageBox::Question);
    setWindowTitle(parent ? parent->windowTitle() : QString());
    setText(QStringLiteral("Some settings are not stored in the pedal unit."));
    setInformativeText(
        QStringLiteral("They stay until the unit is powered off. Store them in the unit now?"));
    // The roles place the buttons in the platform's usual order.
    storeButton = addButton(QStringLiteral("Store in Pedal"), QMessageBox::AcceptRole);
    leaveButton = addButton(QStringLiteral("Leave until power off"), QMessageBox::DestructiveRole);
    stayButton = addButton(QStringLiteral("Stay"), QMessageBox::RejectRole);
    // Object names let each button be found by name with findChild.
    storeButton->setObjectName(QStringLiteral("storeButton"));
    leaveButton->setObjectName(QStringLiteral("leaveButton"));
    stayButton->setObjectName(QStringLiteral("stayButton"));
    // Enter picks Store; Escape picks Stay, as does closing the box, because choice() maps any
    // other button to Stay.
    setDefaultButton(storeButton);
    setEscapeButton(stayButton);
}

ClosePrompt::Choice ClosePrompt::choice() const {
    if (clickedButton() == storeButton) {
        return Choice::Store;
    }
    if (clickedButton() == leaveButton) {
        return Choice::Leave;
    }
    return Choice::Stay;
}

ClosePrompt::Choice ClosePrompt::ask(QWidget* parent) {
    ClosePrompt prompt(parent);
    prompt.exec();
    return prompt.choice();
}
