#pragma once

#include <QImage>
#include <QPalette>

// What the window's colours are made of, all from the palette's roles: the dark palette given
// when the desktop asks for one, and the places that show a role worked out from others.
namespace SchemeColours {

// Fusion's roles in dark: light text on dark grey, every text at 4.5 : 1 or more.
QPalette darkPalette();
// Text lighter than the page: a dark scheme, whoever made it.
bool isDark(const QPalette& palette);

// A disabled button that is a text display: its text stays readable, but looks disabled.
void keepDisabledTextReadable(QPalette& palette, const QPalette& application);

// The logo's dark ink in the palette's text colour on a dark scheme, where it would vanish; as it
// is on a light one.
QImage logoFor(const QImage& logo, const QPalette& palette);

}  // namespace SchemeColours
