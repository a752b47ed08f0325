#include "palette_follower.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

PaletteFollower::PaletteFollower(QWidget* widget, Roles roles)
    : QObject(widget), widget_(widget), roles_(std::move(roles)) {}

void PaletteFollower::follow(QWidget* widget, Roles roles) {
    auto* follower = new PaletteFollower(widget, std::move(roles));
    QCoreApplication::instance()->installEventFilter(follower);
    follower->apply();
}

bool PaletteFollower::eventFilter(QObject* watched, QEvent* event) {
    // Told to the application only: a widget whose palette has roles of its own keeps them, so
    // it never hears of the change from its parent. Worked out once the parents have theirs.
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        QMetaObject::invokeMethod(this, &PaletteFollower::apply, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void PaletteFollower::apply() {
    // Only the roles set here are the widget's own; the rest still come from its parent.
    QPalette own;
    own.setResolveMask(0);
    roles_(own, QApplication::palette());
    widget_->setPalette(own);
}
