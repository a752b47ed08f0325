#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "run_registry.h"
#include "tunewell.h"

// Switches one unit to a profile for as long as a game runs and back after it, sharing the
// state of every run on the unit: a run started while another is active restores what the
// first one found, and one that was killed is put back by the next. Nothing it meets may keep
// the game from running: every failure is a warning.
class ProfileSwitch {
public:
    using Clock = std::chrono::steady_clock;
    // The restore after the game may wait longer for another run's lock: nobody waits to play.
    static constexpr std::chrono::seconds kRestoreLockBound{10};

    // `actor` names who switches in the action log: "run" or "auto".
    ProfileSwitch(CommandEnvironment& environment, uint32_t serial, std::string profile, const char* actor);

    // Keeps what the unit has now (or what the first active run found) and applies the profile,
    // by the deadline. False when nothing was switched; the reason was told.
    bool begin(Clock::time_point deadline);
    bool applyProfile();
    // Puts back what the first active run found; the last run to end forgets it. False when the
    // settings could not be put back (told; the next run does).
    bool end();

    // Settings kept by a run that was killed, with no run alive, go back to the unit now; false
    // when there were none or they could not be put back.
    bool putBackAfterKilledRun();

private:
    bool keepSettingsFound();
    // Puts back what a killed run kept: whether it went back, nullopt when it was refused.
    std::optional<bool> restoreKilledRunsSettings();
    std::string directory() const;
    std::string keptName() const;
    void note(const std::string& text);
    void log(const std::string& text);

    CommandEnvironment& environment_;
    const uint32_t serial_;
    const std::string profile_;
    const char* actor_;
    RunRegistry registry_;
};
