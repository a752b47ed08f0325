#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

// Where the main window opens the first time: as large as its layout, but no larger than the
// screen's free area leaves room for, title bar and borders included; centred on that area.
QRect firstPlace(QSize layout, const QRect& available, const QMargins& frame);

// Puts `window`, not shown yet, at its first place on the screen it is on. The frame a window
// manager adds is known only once the window is shown, so a common title bar and border are
// allowed for.
void placeOnItsScreen(QWidget& window, QSize layout);
