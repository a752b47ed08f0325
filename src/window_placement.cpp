#include "window_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// A title bar and borders as most window managers draw them at a scale of 1.
const QMargins kUsualFrame(4, 32, 4, 4);

}  // namespace

QRect firstPlace(QSize layout, const QRect& available, const QMargins& frame) {
    const QSize room = available.size().shrunkBy(frame);
    const QSize client(std::min(layout.width(), room.width()), std::min(layout.height(), room.height()));
    QRect outer(QPoint(), client.grownBy(frame));
    outer.moveCenter(available.center());
    return QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), client);
}

void placeOnItsScreen(QWidget& window, QSize layout) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        return;
    }
    window.setGeometry(firstPlace(layout, screen->availableGeometry(), kUsualFrame));
}
