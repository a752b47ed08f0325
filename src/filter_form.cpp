#include "filter_form.h"

#include <algorithm>

#include <QKeyEvent>
#include <QScreen>

namespace {

QGroupBox* groupBox(QWidget* parent, const char* text, const QRect& geometry) {
    auto* box = new QGroupBox(QString::fromLatin1(text), parent);
    box->setGeometry(geometry);
    return box;
}

QCheckBox* checkBox(QGroupBox* group, const char* text, int y) {
    auto* box = new QCheckBox(QString::fromLatin1(text), group);
    box->setChecked(true);
    box->move(18, y);
    box->adjustSize();
    return box;
}

QPushButton* button(QWidget* parent, const char* text, int x) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setGeometry(x, 175, 75, 23);
    return button;
}

}  // namespace

FilterForm::FilterForm(QWidget* parent)
    : QDialog(parent),
      gb_Clutch(groupBox(this, "Clutch", {12, 12, 151, 100})),
      cb_ClutchStartDead(checkBox(gb_Clutch, "Startpoint deadzone", 19)),
      cb_ClutchEndDead(checkBox(gb_Clutch, "Endpoint deadzone", 43)),
      cb_ClutchAdj(checkBox(gb_Clutch, "Adjusment", 66)),
      gb_Break(groupBox(this, "Brake", {182, 12, 151, 121})),
      cb_BreakStartDead(checkBox(gb_Break, "Startpoint deadzone", 19)),
      cb_BreakEndDead(checkBox(gb_Break, "Maximum Brake Force", 43)),
      cb_BreakBreakLimit(checkBox(gb_Break, "Brake Output Limit", 66)),
      cb_BreakAdj(checkBox(gb_Break, "Adjusment", 89)),
      gb_Throttle(groupBox(this, "Throttle", {349, 12, 151, 100})),
      cb_ThrottleStartDead(checkBox(gb_Throttle, "Startpoint deadzone", 19)),
      cb_ThrottleEndDead(checkBox(gb_Throttle, "Endpoint deadzone", 43)),
      cb_ThrottleAdj(checkBox(gb_Throttle, "Adjusment", 66)),
      bt_ok(button(this, "Load", 12)),
      bt_cancel(button(this, "Cancel", 427)) {
    setWindowTitle(QStringLiteral("Load config filter"));
    setFixedSize(514, 213);
    fitTextsIntoGroups();

    QWidget* const tabOrder[] = {bt_ok,
                                 bt_cancel,
                                 cb_ClutchStartDead,
                                 cb_ClutchEndDead,
                                 cb_ClutchAdj,
                                 cb_BreakStartDead,
                                 cb_BreakEndDead,
                                 cb_BreakAdj,
                                 cb_BreakBreakLimit,
                                 cb_ThrottleStartDead,
                                 cb_ThrottleEndDead,
                                 cb_ThrottleAdj};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i) {
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    }

    connect(bt_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(bt_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The layout is fixed; a system font wider than the one it was drawn for would cut the texts
// off at the group boxes' edges, so the dialog's font shrinks until every box fits.
void FilterForm::fitTextsIntoGroups() {
    const QList<QCheckBox*> boxes = findChildren<QCheckBox*>();
    const auto overflows = [&] {
        return std::any_of(boxes.begin(), boxes.end(), [](const QCheckBox* box) {
            return box->x() + box->sizeHint().width() > box->parentWidget()->width();
        });
    };
    constexpr qreal kSmallestReadable = 6;
    QFont smaller = font();
    while (overflows() && smaller.pointSizeF() > kSmallestReadable) {
        smaller.setPointSizeF(smaller.pointSizeF() - 0.5);
        setFont(smaller);
    }
    for (QCheckBox* box : boxes) {
        box->adjustSize();
    }
}

LoadSelection FilterForm::selection() const {
    LoadSelection s;
    s.clutch = {cb_ClutchStartDead->isChecked(), cb_ClutchEndDead->isChecked(), cb_ClutchAdj->isChecked()};
    s.brake.LoadMin = cb_BreakStartDead->isChecked();
    s.brake.LoadMax = cb_BreakEndDead->isChecked();
    s.brake.LoadAdj = cb_BreakAdj->isChecked();
    s.brake.LoadLimit = cb_BreakBreakLimit->isChecked();
    s.throttle = {cb_ThrottleStartDead->isChecked(), cb_ThrottleEndDead->isChecked(),
                  cb_ThrottleAdj->isChecked()};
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
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FilterForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (const QScreen* where = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(where->availableGeometry().center());
        move(frame.topLeft());
    }
}
