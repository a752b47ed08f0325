#pragma once

#include <optional>
#include <string>
#include <vector>

#include "profile_library.h"

// What tells a game's process apart: the Steam app id in its environment, its command line and
// its name as the kernel keeps it (at most 15 characters).
struct GameProcess {
    std::string steamAppId;
    std::vector<std::string> commandLine;
    std::string name;
};

// The link that names the process's game: by its Steam app id first, then by executable. A
// link to a Windows program ("Game.exe", any case) matches that name anywhere in the command
// line, as Wine and Proton carry it as an argument; any other matches the program itself.
std::optional<GameLink> findGameLink(const std::vector<GameLink>& links, const GameProcess& process);

// The Steam app id Steam gives a game: SteamAppId, or STEAM_COMPAT_APP_ID from Proton.
std::string steamAppIdFromEnvironment();
