#include "window_scheme.h"

#include <QApplication>
#include <QWidget>

#include "scheme_colours.h"

WindowScheme::WindowScheme(ColorSchemeSource& source, QObject* parent)
    : QObject(parent), desktopPalette_(QApplication::palette()) {
    connect(&source, &ColorSchemeSource::schemeChanged, this, &WindowScheme::follow);
    follow(source.scheme());
}

void WindowScheme::follow(ColorSchemeSource::Scheme scheme) {
    const bool darken =
        scheme == ColorSchemeSource::Scheme::PreferDark && !SchemeColours::isDark(desktopPalette_);
    if (darken != darkened_) {
        darkened_ = darken;
        QApplication::setPalette(darken ? SchemeColours::darkPalette() : desktopPalette_);
        inheritAgain();
    }
}

void WindowScheme::inheritAgain() {
    // Qt 6.4 does not carry a new application palette below a tab control whose style is its
    // own: every widget without roles of its own takes its parent's palette anew, parents first.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        const QList<QWidget*> inside = window->findChildren<QWidget*>();
        for (QWidget* widget : QList<QWidget*>{window} + inside) {
            if (!widget->testAttribute(Qt::WA_SetPalette)) {
                widget->setPalette(QPalette());
            }
        }
    }
}
