#include "layout_fonts.h"

#include <QStringList>

namespace {

const QString kDialogFamily = QStringLiteral("Microsoft Sans Serif");

}  // namespace

void substituteLayoutFonts() {
    // Liberation Sans has Arial's advance widths. The dialog face has no free metric twin; its
    // Latin widths come within about five per cent of Arial's, where the usual stand-in, DejaVu
    // Sans, is a fifth wider and pushes texts out of their boxes.
    const QStringList arialWidths = {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")};
    QFont::insertSubstitutions(QStringLiteral("Arial"), arialWidths);
    QFont::insertSubstitutions(kDialogFamily, arialWidths);
}

QFont dialogFont(qreal pointSize, bool bold) {
    QFont font(kDialogFamily);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
