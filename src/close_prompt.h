#pragma once

#include <QMessageBox>

// Asked when the window closes while a unit holds settings it has not stored: they would be lost
// when the unit is powered off.
class ClosePrompt : public QMessageBox {
    Q_OBJECT

public:
    enum class Choice { Store, Leave, Stay };

    explicit ClosePrompt(QWidget* parent = nullptr);

    // Shows the prompt and waits for the answer; closing it is staying.
    static Choice ask(QWidget* parent);
    Choice choice() const;

    QPushButton* storeButton;
    QPushButton* leaveButton;
    QPushButton* stayButton;
};
