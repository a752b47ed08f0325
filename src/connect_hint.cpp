/*
 * Remembers the label's own look at construction; showProblem switches between that look and a
 * centred, wrapped, selectable problem text, hiding the checklist meanwhile.
 */
#include "connect_hint.h"

#include "layout_fonts.h"

ConnectHint::ConnectHint(QLabel* label, QWidget* checklist)
    : label_(label),
      checklist_(checklist),
      text_(label->text()),
      font_(label->font()),
      geometry_(label->geometry()),
      alignment_(label->alignment()),
      interaction_(label->textInteractionFlags()) {}

void ConnectHint::showProblem(const QStringList& lines) {
    const bool problem = !lines.isEmpty();
    checklist_->setVisible(!problem);
    label_->setText(problem ? lines.join(QLatin1Char('\n')) : text_);
    label_->setFont(problem ? dialogFont(11.25, true) : font_);
    label_->setWordWrap(problem);
    label_->setAlignment(problem ? Qt::AlignCenter : alignment_);
    // Selectable, so that a command in it can be copied into a terminal.
    label_->setTextInteractionFlags(problem ? Qt::TextSelectableByMouse : interaction_);
    const QWidget* window = label_->parentWidget();
    // The problem area keeps 40 px free on each side of the parent: in a window 800 wide it is 720
    // × 220 at (40, 280).
    label_->setGeometry(problem ? QRect(40, 280, window->width() - 80, 220) : geometry_);
}
