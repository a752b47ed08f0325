/*
 * Checks how loadSelectionFromChoices turns a list of choice names into a LoadSelection of
 * per-pedal load boxes, and how it refuses names it does not know. Each accepted case is compared
 * box by box through the same() helpers. The refused cases check the error text it writes into the
 * QString it is given.
 */
#include "load_selection_choices.h"

#include <gtest/gtest.h>

namespace {

struct ChoiceCase {
    QStringList names;
    LoadSelection expected;
};

// Builds a selection with every box cleared, including the brake's output-limit box, which only
// the brake carries. Each case then ticks just the boxes its names stand for.
LoadSelection nothing() {
    LoadSelection s;
    s.clutch = {false, false, false};
    s.brake = {};
    s.brake.loadStartDeadZone = s.brake.loadEndDeadZone = s.brake.loadCurve = s.brake.loadOutputLimit = false;
    s.throttle = {false, false, false};
    return s;
}

bool same(const PedalSelection& a, const PedalSelection& b) {
    return a.loadStartDeadZone == b.loadStartDeadZone && a.loadEndDeadZone == b.loadEndDeadZone &&
           a.loadCurve == b.loadCurve;
}

// The brake is compared on its three pedal boxes plus loadOutputLimit, because the PedalSelection
// overload does not look at that field.
bool same(const LoadSelection& a, const LoadSelection& b) {
    return same(a.clutch, b.clutch) && same(a.brake, b.brake) &&
           a.brake.loadOutputLimit == b.brake.loadOutputLimit && same(a.throttle, b.throttle);
}

TEST(LoadSelectionChoices, EachNameTicksItsOwnBoxOnly) {
    // An empty list of names is expected to give a default-constructed LoadSelection, not the
    // all-cleared one the other cases start from.
    std::vector<ChoiceCase> cases = {{{}, LoadSelection{}}};
    auto with = [](auto tick) {
        LoadSelection s = nothing();
        tick(s);
        return s;
    };
    cases.push_back(
        {{"Clutch/Startpoint deadzone"}, with([](LoadSelection& s) { s.clutch.loadStartDeadZone = true; })});
    cases.push_back(
        {{"Clutch/Endpoint deadzone"}, with([](LoadSelection& s) { s.clutch.loadEndDeadZone = true; })});
    cases.push_back({{"Clutch/Adjusment"}, with([](LoadSelection& s) { s.clutch.loadCurve = true; })});
    cases.push_back(
        {{"Brake/Startpoint deadzone"}, with([](LoadSelection& s) { s.brake.loadStartDeadZone = true; })});
    // This name sets the brake's end dead zone box; there is no Brake/Endpoint deadzone among the
    // ten names.
    cases.push_back(
        {{"Brake/Maximum Brake Force"}, with([](LoadSelection& s) { s.brake.loadEndDeadZone = true; })});
    cases.push_back(
        {{"Brake/Brake Output Limit"}, with([](LoadSelection& s) { s.brake.loadOutputLimit = true; })});
    cases.push_back({{"Brake/Adjusment"}, with([](LoadSelection& s) { s.brake.loadCurve = true; })});
    cases.push_back({{"Throttle/Startpoint deadzone"},
                     with([](LoadSelection& s) { s.throttle.loadStartDeadZone = true; })});
    cases.push_back(
        {{"Throttle/Endpoint deadzone"}, with([](LoadSelection& s) { s.throttle.loadEndDeadZone = true; })});
    // Two names at once, one in other letter case and one with spaces around it, are both expected
    // to be accepted, and their boxes add up.
    cases.push_back({{"throttle/ADJUSMENT", " Clutch/Adjusment "}, with([](LoadSelection& s) {
                         s.throttle.loadCurve = true;
                         s.clutch.loadCurve = true;
                     })});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        QString error;
        const auto selection = loadSelectionFromChoices(c.names, error);
        ASSERT_TRUE(selection) << error.toStdString();
        EXPECT_TRUE(same(*selection, c.expected));
    }
    // Ten names: three for the clutch, four for the brake and three for the throttle, the same
    // names the cases above tick.
    EXPECT_EQ(loadSelectionChoiceNames().size(), 10);
}

TEST(LoadSelectionChoices, AnUnknownNameIsRefusedWithTheChoices) {
    // A bare pedal name, a misspelled brake name, and an empty entry after a valid one must each
    // make the whole list fail.
    for (const QStringList& names : {QStringList{"Clutch"}, QStringList{"Brake/Maximum Break Force"},
                                     QStringList{"Clutch/Startpoint deadzone", ""}}) {
        SCOPED_TRACE(names.join(",").toStdString());
        QString error;
        EXPECT_FALSE(loadSelectionFromChoices(names, error));
        EXPECT_TRUE(error.startsWith("Unknown load filter choice")) << error.toStdString();
        // The error lists the known choices joined by a comma and a space, with these two brake
        // names next to each other in this order.
        EXPECT_TRUE(error.contains("Brake/Maximum Brake Force, Brake/Brake Output Limit"));
    }
}

}  // namespace
