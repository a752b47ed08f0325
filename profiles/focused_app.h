#pragma once

#include <cstdint>
#include <optional>

#include "running_games.h"

// The app the compositor has in front, by its Steam app id; nullopt when none is named (no
// gamescope there).
class FocusedAppReader {
public:
    virtual ~FocusedAppReader() = default;
    virtual std::optional<uint32_t> focusedApp() = 0;
};

// Inside gamescope the game in front is the one running, named without a look at the processes;
// elsewhere the processes are scanned.
class FocusedAppGames : public RunningGames {
public:
    FocusedAppGames(FocusedAppReader& reader, RunningGames& scanned) : reader_(reader), scanned_(scanned) {}

    void scan(const std::vector<GameLink>& links) override;
    std::optional<GameLink> runningGame() const override;
    bool running(const GameLink& game) const override;

private:
    FocusedAppReader& reader_;
    RunningGames& scanned_;
    std::vector<GameLink> links_;
    // The app in front at the last scan, as its link's name; nullopt outside gamescope.
    std::optional<std::string> focused_;
};
