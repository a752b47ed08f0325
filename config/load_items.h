#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "load_selection.h"

// The load filter dialog's choices by name, for the command line and the window's socket alike:
// the group's title and the check box's text, lowercased, with hyphens for spaces
// ("brake.maximum-brake-force"). A pedal's name alone stands for all of its choices.
std::vector<std::string> loadItemNames();
// The full names of the choices `selection` takes, in the dialog's order.
std::vector<std::string> loadItemNames(const LoadSelection& selection);

struct ParsedLoadItems {
    std::optional<LoadSelection> selection;  // set when every item was known
    std::string unknownItem;                 // the first item that was not
};

// A comma-separated list of names; only the named settings are taken, everything else is cleared.
ParsedLoadItems parseLoadItems(std::string_view list);
// The names one by one, matched without regard to case; every choice when there are none.
ParsedLoadItems parseLoadItems(const std::vector<std::string>& names);
