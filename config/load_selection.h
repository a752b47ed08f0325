#pragma once

// Which settings of one pedal a settings-file load takes; everything is taken unless cleared.
struct PedalSelection {
    bool loadStartDeadZone = true;  // start dead zone
    bool loadEndDeadZone = true;    // end dead zone; for the brake the maximum brake force
    bool loadCurve = true;          // curve kind together with its parameters
};

struct BrakeSelection : PedalSelection {
    bool loadOutputLimit = true;  // brake output limit
};

// The choice made in the load filter dialog, pedal by pedal.
struct LoadSelection {
    PedalSelection clutch;
    BrakeSelection brake;
    PedalSelection throttle;
};
