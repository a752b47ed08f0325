#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Steam's text format of keys and values (libraryfolders.vdf, appmanifest_*.acf): a key followed
// by a quoted value or by a block of more keys in braces. Plain C++, as the fuzz target links it.
struct KeyValues {
    std::string key;
    std::string value;
    std::vector<KeyValues> children;
    bool block = false;

    // The first child of that key, its case ignored as Steam ignores it; nullptr when none.
    const KeyValues* child(std::string_view name) const;
    // The child's value, empty when there is no such child or it is a block.
    std::string childValue(std::string_view name) const;
    bool operator==(const KeyValues&) const = default;
};

// The keys of the text, as the children of a block with no key; nullopt when the text is not
// well formed (a brace missing or too many, a quote left open, a key without a value) or
// nests deeper than kMaxKeyValuesDepth.
std::optional<KeyValues> parseKeyValues(std::string_view text);

constexpr int kMaxKeyValuesDepth = 32;
