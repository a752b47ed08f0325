#include "game_match.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// The last step of a path, with the separators of both worlds.
std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isWindowsProgram(const std::string& name) {
    return name.size() > 4 && lowered(name.substr(name.size() - 4)) == ".exe";
}

bool namesGame(const GameLink& link, const GameProcess& process) {
    if (isWindowsProgram(link.game)) {
        const std::string wanted = lowered(link.game);
        return std::any_of(
            process.commandLine.begin(), process.commandLine.end(),
            [&](const std::string& argument) { return lowered(fileName(argument)) == wanted; });
    }
    // The kernel keeps the first 15 characters of a program's name.
    constexpr size_t kNameLength = 15;
    const bool nameMatches = process.name.size() == kNameLength ? link.game.rfind(process.name, 0) == 0
                                                                : process.name == link.game;
    return (!process.commandLine.empty() && fileName(process.commandLine.front()) == link.game) ||
           nameMatches;
}

}  // namespace

std::optional<GameLink> findGameLink(const std::vector<GameLink>& links, const GameProcess& process) {
    if (!process.steamAppId.empty()) {
        for (const GameLink& link : links) {
            if (link.game == process.steamAppId) {
                return link;
            }
        }
    }
    for (const GameLink& link : links) {
        if (namesGame(link, process)) {
            return link;
        }
    }
    return std::nullopt;
}

std::string steamAppIdFromEnvironment() {
    for (const char* variable : {"SteamAppId", "STEAM_COMPAT_APP_ID"}) {
        if (const char* value = std::getenv(variable); value && *value && std::string(value) != "0") {
            return value;
        }
    }
    return {};
}
