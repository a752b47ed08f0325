/*
 * Maps text names of the load filter's choices onto the flags of a LoadSelection through one table
 * of pedal, choice and flag accessor. The names can be listed, read back from a selection, or
 * parsed from a comma list or a vector. Parsing trims and lowercases each name and rewrites the
 * common spelling of "adjustment" to the dialog's. It starts from a selection with every flag
 * cleared and sets each flag the name matches. An empty vector gives the default selection, and
 * the first unknown name ends the parse.
 */
#include "load_items.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

struct LoadItem {
    const char* pedal;
    const char* choice;
    // Returns a reference into the selection it is given, so one table row serves both for reading
    // a flag and for setting it.
    bool& (*flag)(LoadSelection&);
};

// In the dialog's order: clutch, brake, throttle, and in each group from top to bottom.
const LoadItem kLoadItems[] = {
    {"clutch", "startpoint-deadzone", [](LoadSelection& s) -> bool& { return s.clutch.loadStartDeadZone; }},
    {"clutch", "endpoint-deadzone", [](LoadSelection& s) -> bool& { return s.clutch.loadEndDeadZone; }},
    {"clutch", "adjusment", [](LoadSelection& s) -> bool& { return s.clutch.loadCurve; }},
    {"brake", "startpoint-deadzone", [](LoadSelection& s) -> bool& { return s.brake.loadStartDeadZone; }},
    {"brake", "maximum-brake-force", [](LoadSelection& s) -> bool& { return s.brake.loadEndDeadZone; }},
    {"brake", "brake-output-limit", [](LoadSelection& s) -> bool& { return s.brake.loadOutputLimit; }},
    {"brake", "adjusment", [](LoadSelection& s) -> bool& { return s.brake.loadCurve; }},
    {"throttle", "startpoint-deadzone",
     [](LoadSelection& s) -> bool& { return s.throttle.loadStartDeadZone; }},
    {"throttle", "endpoint-deadzone", [](LoadSelection& s) -> bool& { return s.throttle.loadEndDeadZone; }},
    {"throttle", "adjusment", [](LoadSelection& s) -> bool& { return s.throttle.loadCurve; }},
};

std::string fullName(const LoadItem& item) {
    return std::string(item.pedal) + "." + item.choice;
}

// LoadSelection's members start true; the table reaches all ten flags (three each for clutch and
// throttle, four for the brake), so this gives a selection that takes nothing.
LoadSelection nothingSelected() {
    LoadSelection none;
    for (const LoadItem& item : kLoadItems) {
        item.flag(none) = false;
    }
    return none;
}

// Selects what `name` stands for; false when it names nothing.
bool select(LoadSelection& selection, const std::string& name) {
    bool known = false;
    for (const LoadItem& item : kLoadItems) {
        // A bare pedal name such as "brake" matches all four brake rows, while "brake.adjusment"
        // matches one; naming an item twice only sets the same flag again.
        if (name == item.pedal || name == fullName(item)) {
            item.flag(selection) = true;
            known = true;
        }
    }
    return known;
}

// The dialog's choices keep its spelling "Adjusment"; the word as spelled elsewhere is taken too.
std::string dialogSpelling(std::string name) {
    constexpr std::string_view kCommonSpelling = ".adjustment";
    // Only the suffix is rewritten, after lowercasing: "Clutch.Adjustment" becomes
    // "clutch.adjustment" and then "clutch.adjusment"; a bare "adjustment" without its pedal is
    // left as it is.
    if (name.ends_with(kCommonSpelling)) {
        name.replace(name.size() - kCommonSpelling.size(), kCommonSpelling.size(), ".adjusment");
    }
    return name;
}

std::string trimmedLowercase(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    std::string lower;
    std::transform(text.begin(), text.end(), std::back_inserter(lower),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower;
}

}  // namespace

std::vector<std::string> loadItemNames() {
    std::vector<std::string> names = {"clutch", "brake", "throttle"};
    for (const LoadItem& item : kLoadItems) {
        names.push_back(fullName(item));
    }
    return names;
}

std::vector<std::string> loadItemNames(const LoadSelection& selection) {
    // The accessors take a non-const reference, so the const selection is copied before its flags
    // are read.
    LoadSelection taken = selection;
    std::vector<std::string> names;
    for (const LoadItem& item : kLoadItems) {
        if (item.flag(taken)) {
            names.push_back(fullName(item));
        }
    }
    return names;
}

ParsedLoadItems parseLoadItems(std::string_view list) {
    std::vector<std::string> names;
    for (;;) {
        // Each comma ends one name, and the text after the last comma is the final name. So ""
        // yields one empty name and "a,,b" yields an empty middle name; neither matches, so the
        // parse reports an unknown item rather than the everything-selected result an empty vector
        // gets.
        const size_t comma = list.find(',');
        names.emplace_back(list.substr(0, comma));
        if (comma == std::string_view::npos) {
            return parseLoadItems(names);
        }
        list.remove_prefix(comma + 1);
    }
}

ParsedLoadItems parseLoadItems(const std::vector<std::string>& names) {
    ParsedLoadItems parsed;
    // No names at all means every choice, so the default selection is returned rather than the
    // cleared one.
    if (names.empty()) {
        parsed.selection = LoadSelection{};
        return parsed;
    }
    LoadSelection selection = nothingSelected();
    for (const std::string& name : names) {
        const std::string lower = trimmedLowercase(name);
        if (!select(selection, dialogSpelling(lower))) {
            // The reported item is the trimmed, lowercased form before the spelling rewrite;
            // `selection` stays unset, so callers can tell failure from success.
            parsed.unknownItem = lower;
            return parsed;
        }
    }
    parsed.selection = selection;
    return parsed;
}
