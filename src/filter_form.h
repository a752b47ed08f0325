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

    QGroupBox* gb_Clutch;
    QCheckBox* cb_ClutchStartDead;
    QCheckBox* cb_ClutchEndDead;
    QCheckBox* cb_ClutchAdj;
    QGroupBox* gb_Break;
    QCheckBox* cb_BreakStartDead;
    QCheckBox* cb_BreakEndDead;
    QCheckBox* cb_BreakBreakLimit;
    QCheckBox* cb_BreakAdj;
    QGroupBox* gb_Throttle;
    QCheckBox* cb_ThrottleStartDead;
    QCheckBox* cb_ThrottleEndDead;
    QCheckBox* cb_ThrottleAdj;
    QPushButton* bt_ok;
    QPushButton* bt_cancel;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitTextsIntoGroups();
};
