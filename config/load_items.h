#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "load_selection.h"

// The load filter dialog's choices by name, for the command line: the group's title and the
// check box's text, lowercased, with hyphens for spaces ("brake.maximum-brake-force").
// A pedal's name alone stands for all of its choices.
std::vector<std::string> loadItemNames();

struct ParsedLoadItems {
    std::optional<LoadSelection> selection;  // set when every item was known
    std::string unknownItem;                 // the first item that was not
};

// A comma-separated list of names; only the named settings are taken, everything else is cleared.
ParsedLoadItems parseLoadItems(std::string_view list);
