#pragma once

#include <QStringList>
#include <optional>

#include "load_selection.h"

// The load filter dialog's choices by name, the pedal's group and the box's text:
// "Clutch/Startpoint deadzone", "Brake/Maximum Brake Force", "Throttle/Adjusment" and so on.
QStringList loadSelectionChoiceNames();

// The selection that takes just the named choices, matched without regard to case; every choice
// when `names` is empty. nullopt, with a message naming the unknown choice, otherwise.
std::optional<LoadSelection> loadSelectionFromChoices(const QStringList& names, QString& error);
