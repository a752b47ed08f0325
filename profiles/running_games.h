#pragma once

#include <optional>
#include <vector>

#include "game_match.h"

// Which linked games run, as the watcher asks it once per scan.
class RunningGames {
public:
    virtual ~RunningGames() = default;
    // Looks again, against the links.
    virtual void scan(const std::vector<GameLink>& links) = 0;
    // The game to switch to; nullopt when none runs.
    virtual std::optional<GameLink> runningGame() const = 0;
    virtual bool running(const GameLink& game) const = 0;
};
