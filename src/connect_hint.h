#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QStringList>

// The label that asks for a unit while none is connected. It also says why a unit that is
// plugged in cannot be opened, and goes back to its own look once that is solved. The checklist
// below it steps aside while the label tells of a problem, which says more than the list.
class ConnectHint {
public:
    ConnectHint(QLabel* label, QWidget* checklist);

    // Shows the lines in the middle of the window; no lines bring back the label's own text.
    void showProblem(const QStringList& lines);

private:
    QLabel* label_;
    QWidget* checklist_;
    const QString text_;
    const QFont font_;
    const QRect geometry_;
    const Qt::Alignment alignment_;
    const Qt::TextInteractionFlags interaction_;
};
