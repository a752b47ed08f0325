#pragma once

// Which settings of one pedal a settings-file load takes; everything is taken unless cleared.
struct PedalSelection {
    bool LoadMin = true;  // start dead zone
    bool LoadMax = true;  // end dead zone; for the brake the maximum brake force
    bool LoadAdj = true;  // curve kind together with its parameters
};

struct BrakeSelection : PedalSelection {
    bool LoadLimit = true;  // brake output limit
};

// The choice made in the load filter dialog, pedal by pedal.
struct LoadSelection {
    PedalSelection clutch;
    BrakeSelection brake;
    PedalSelection throttle;
};
