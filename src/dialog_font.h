#pragma once

#include <QFont>

// The windows were laid out for a dialog font with a 6 x 13 pixel character cell; DejaVu Sans at
// the same size has that cell where the original family is missing.
inline QFont dialogFont(qreal pointSize, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}
