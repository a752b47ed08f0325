#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "action_log.h"
#include "notifier.h"
#include "profile_library.h"
#include "running_games.h"

// What the watcher asks of whoever holds the unit: the window, or tunewell auto.
class ProfileSwitcher {
public:
    virtual ~ProfileSwitcher() = default;
    // Keeps the unit's settings and applies the profile file; false when nothing was switched.
    virtual bool switchTo(const QString& profile) = 0;
    // Puts back what switchTo() found.
    virtual void putBack() = 0;
};

// Applies a linked game's profile when the game starts and puts back what it found when the
// game's last process has ended. One game at a time: a second one started meanwhile gets its
// profile once the first has ended.
class GameWatcher {
public:
    // A game is found within this of its start, and its end within this too.
    static constexpr std::chrono::milliseconds kScanInterval{1000};

    // `actor` names the watcher in the action log: "auto", or "window".
    GameWatcher(ProfileLibrary& library, RunningGames& games, ProfileSwitcher& switcher, const ActionLog& log,
                Notifier& notifier, const char* actor = "auto");

    // One look at the processes; called every kScanInterval.
    void scanOnce();
    // Ends the game's profile, as when the watcher stops.
    void stop();
    const std::optional<GameLink>& active() const { return active_; }

private:
    ProfileLibrary& library_;
    RunningGames& games_;
    ProfileSwitcher& switcher_;
    const ActionLog& log_;
    Notifier& notifier_;
    const char* actor_;
    std::optional<GameLink> active_;
    bool switched_ = false;
};
