#include "focused_app.h"

#include <algorithm>
#include <string>

void FocusedAppGames::scan(const std::vector<GameLink>& links) {
    links_ = links;
    const std::optional<uint32_t> app = reader_.focusedApp();
    focused_ = app ? std::optional<std::string>(std::to_string(*app)) : std::nullopt;
    if (!focused_) {
        scanned_.scan(links);
    }
}

std::optional<GameLink> FocusedAppGames::runningGame() const {
    if (!focused_) {
        return scanned_.runningGame();
    }
    const auto link = std::find_if(links_.begin(), links_.end(),
                                   [this](const GameLink& each) { return each.game == *focused_; });
    return link == links_.end() ? std::nullopt : std::optional<GameLink>(*link);
}

bool FocusedAppGames::running(const GameLink& game) const {
    return focused_ ? game.game == *focused_ : scanned_.running(game);
}
