#pragma once

#include <sys/types.h>

#include <QString>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game_match.h"
#include "running_games.h"

// Finds the processes of linked games by reading the process folder (/proc). Only processes
// that started since the last scan are read, and the folder is listed only when one has; the
// kernel's process events would need privileges.
class ProcessScanner : public RunningGames {
public:
    explicit ProcessScanner(QString processFolder = QStringLiteral("/proc"));

    // Forgets the processes that ended and reads the new ones against the links; a change of
    // the links reads every process again.
    void scan(const std::vector<GameLink>& links) override;
    // The game of the oldest process of a linked game still running; nullopt when none runs.
    std::optional<GameLink> runningGame() const override;
    bool running(const GameLink& game) const override;

    // What is read of a process, at most: the environment of a game is large, a command line less.
    static constexpr size_t kMaxEnvironmentSize = 256 * 1024;
    static constexpr size_t kMaxCommandLineSize = 16 * 1024;

private:
    GameProcess readProcess(const std::string& pid) const;
    // True when the process has ended and waits to be reaped, or is gone.
    bool ended(pid_t pid) const;
    std::string lastProcessStarted() const;

    std::string folder_;
    std::vector<GameLink> links_;
    struct Known {
        std::optional<GameLink> game;
        unsigned seenInScan = 0;
    };
    // Every process seen, with its game when it belongs to one.
    std::unordered_map<pid_t, Known> known_;
    unsigned scans_ = 0;
    std::string lastProcessStarted_;
};
