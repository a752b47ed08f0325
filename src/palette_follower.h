#pragma once

#include <QObject>
#include <QPalette>
#include <functional>

class QWidget;

// Keeps the roles a widget shows differently from the application's palette worked out from
// that palette, again whenever it changes, so that a colour scheme chosen while the program runs
// reaches them too. The widget takes every other role from its parent, as usual.
class PaletteFollower : public QObject {
    Q_OBJECT

public:
    // Sets the roles it wants in `palette`, from the application's palette.
    using Roles = std::function<void(QPalette& palette, const QPalette& application)>;

    static void follow(QWidget* widget, Roles roles);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PaletteFollower(QWidget* widget, Roles roles);
    void apply();

    QWidget* widget_;
    Roles roles_;
};
