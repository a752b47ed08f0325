#pragma once

#include <QFont>

// The layout names its fonts as the machine it was drawn on had them. Maps those names to free
// faces with the same character widths, so texts keep the room they were laid out for; call it
// once, before the first window is built.
void substituteLayoutFonts();

// The dialog font every window is laid out for: a 6 x 13 pixel character cell at 8.25 points.
QFont dialogFont(qreal pointSize = 8.25, bool bold = false);
