#pragma once

#include <optional>

#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>

#include "load_selection.h"

// "Load config filter": which settings of which pedal a settings-file load takes. Every box
// starts ticked; only "Load" accepts, and Escape does not close it.
class FilterForm : public QDialog {
    Q_OBJECT

public:
    explicit FilterForm(QWidget* parent = nullptr);

    LoadSelection selection() const;

    // Shows the dialog modally; nullopt when the user did not press "Load".
    static std::optional<LoadSelection> askLoadSelection(QWidget* parent);

    QGroupBox* clutchGroup;
    QCheckBox* clutchStartDeadZone;
    QCheckBox* clutchEndDeadZone;
    QCheckBox* clutchCurve;
    QGroupBox* brakeGroup;
    QCheckBox* brakeStartDeadZone;
    QCheckBox* brakeMaxForce;
    QCheckBox* brakeOutputLimit;
    QCheckBox* brakeCurve;
    QGroupBox* throttleGroup;
    QCheckBox* throttleStartDeadZone;
    QCheckBox* throttleEndDeadZone;
    QCheckBox* throttleCurve;
    QPushButton* loadButton;
    QPushButton* cancelButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
