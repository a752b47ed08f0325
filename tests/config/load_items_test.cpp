/*
 * Tests parseLoadItems and loadItemNames, which convert between "pedal.item" names and a
 * LoadSelection. nothing() builds the all-off baseline each case ticks flags onto, and the same()
 * overloads compare selections flag by flag. Each case also round-trips: the names loadItemNames
 * gives for a parsed selection must parse back to the same selection.
 */
#include "load_items.h"

#include <gtest/gtest.h>

namespace {

// Every flag is off, unlike a default LoadSelection, which these tests treat as everything
// selected.
LoadSelection nothing() {
    LoadSelection s;
    s.clutch = {false, false, false};
    // The brake has a fourth flag, its output limit, that the other pedals lack.
    s.brake.loadStartDeadZone = s.brake.loadEndDeadZone = s.brake.loadCurve = s.brake.loadOutputLimit = false;
    s.throttle = {false, false, false};
    return s;
}

// Compares only the three flags every pedal has; the LoadSelection overload adds the brake's
// loadOutputLimit.
bool same(const PedalSelection& a, const PedalSelection& b) {
    return a.loadStartDeadZone == b.loadStartDeadZone && a.loadEndDeadZone == b.loadEndDeadZone &&
           a.loadCurve == b.loadCurve;
}

bool same(const LoadSelection& a, const LoadSelection& b) {
    return same(a.clutch, b.clutch) && same(a.brake, b.brake) &&
           a.brake.loadOutputLimit == b.brake.loadOutputLimit && same(a.throttle, b.throttle);
}

struct ItemCase {
    std::vector<std::string> names;
    void (*tick)(LoadSelection&);
};

// The names as the command line's --only and the window's socket both carry them.
TEST(LoadItems, EachNameTicksItsOwnBoxOnly) {
    // The "Throttle.ADJUSMENT" and " clutch.adjusment " row expects case and surrounding spaces to
    // be ignored; a bare pedal name such as "clutch" expects that pedal to equal a
    // default-constructed PedalSelection.
    const ItemCase cases[] = {
        {{"clutch.startpoint-deadzone"}, [](LoadSelection& s) { s.clutch.loadStartDeadZone = true; }},
        {{"clutch.endpoint-deadzone"}, [](LoadSelection& s) { s.clutch.loadEndDeadZone = true; }},
        {{"clutch.adjusment"}, [](LoadSelection& s) { s.clutch.loadCurve = true; }},
        {{"brake.startpoint-deadzone"}, [](LoadSelection& s) { s.brake.loadStartDeadZone = true; }},
        {{"brake.maximum-brake-force"}, [](LoadSelection& s) { s.brake.loadEndDeadZone = true; }},
        {{"brake.brake-output-limit"}, [](LoadSelection& s) { s.brake.loadOutputLimit = true; }},
        {{"brake.adjusment"}, [](LoadSelection& s) { s.brake.loadCurve = true; }},
        {{"throttle.startpoint-deadzone"}, [](LoadSelection& s) { s.throttle.loadStartDeadZone = true; }},
        {{"throttle.endpoint-deadzone"}, [](LoadSelection& s) { s.throttle.loadEndDeadZone = true; }},
        {{"Throttle.ADJUSMENT", " clutch.adjusment "},
         [](LoadSelection& s) { s.throttle.loadCurve = s.clutch.loadCurve = true; }},
        // The word as it is spelled elsewhere stands beside the dialog's own spelling.
        {{"brake.adjustment", "Throttle.Adjustment"},
         [](LoadSelection& s) { s.brake.loadCurve = s.throttle.loadCurve = true; }},
        {{"clutch"}, [](LoadSelection& s) { s.clutch = {}; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.front());
        LoadSelection expected = nothing();
        c.tick(expected);
        const ParsedLoadItems parsed = parseLoadItems(c.names);
        // On failure unknownItem is printed, naming the rejected entry.
        ASSERT_TRUE(parsed.selection) << parsed.unknownItem;
        EXPECT_TRUE(same(*parsed.selection, expected));
        // The names a selection gives back select it again: what tunewell sends the window.
        const ParsedLoadItems again = parseLoadItems(loadItemNames(*parsed.selection));
        ASSERT_TRUE(again.selection);
        EXPECT_TRUE(same(*again.selection, expected));
    }
    // With no argument, loadItemNames lists 13 names, three pedals plus ten items; for a full
    // selection it gives back only the ten item names.
    EXPECT_EQ(loadItemNames().size(), 13u) << "three pedals and ten choices";
    EXPECT_EQ(loadItemNames(LoadSelection{}).size(), 10u);
}

TEST(LoadItems, NoNamesTakeEverythingAndAnUnknownNameIsRefused) {
    // An empty list applies no filter, so the result equals a default LoadSelection.
    const ParsedLoadItems all = parseLoadItems(std::vector<std::string>{});
    ASSERT_TRUE(all.selection);
    EXPECT_TRUE(same(*all.selection, LoadSelection{}));
    // Refused: a label in the window's style, a misspelled item, an item without its pedal, a
    // plural, and an empty entry after a valid one.
    for (const std::vector<std::string>& names :
         std::vector<std::vector<std::string>>{{"Brake/Maximum Brake Force"},
                                               {"brake.maximum-break-force"},
                                               {"adjustment"},
                                               {"brake.adjustments"},
                                               {"clutch.startpoint-deadzone", ""}}) {
        SCOPED_TRACE(names.front());
        const ParsedLoadItems parsed = parseLoadItems(names);
        EXPECT_FALSE(parsed.selection);
        // unknownItem must be non-empty unless the last name is itself empty, in which case the
        // rejected item may be that empty name.
        EXPECT_FALSE(parsed.unknownItem.empty() && names.back() != "");
    }
}

}  // namespace
