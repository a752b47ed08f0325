#include <gtest/gtest.h>

#include "game_match.h"

namespace {

struct MatchCase {
    const char* name;
    GameProcess process;
    const char* linkedProfile;  // nullptr: no game
};

TEST(GameMatch, FindsTheGameByAppIdThenByExecutable) {
    const std::vector<GameLink> links = {
        {"4242", "gt"}, {"Game.exe", "rally"}, {"gt7", "native"}, {"LongerThanFifteen", "long"}};
    const MatchCase cases[] = {
        {"Steam's app id", {"4242", {"/usr/bin/sh"}, "sh"}, "gt"},
        {"app id before executable", {"4242", {"Game.exe"}, "Game.exe"}, "gt"},
        {"unknown app id, known executable", {"999", {"Z:\\Games\\Game.exe"}, "Game.exe"}, "rally"},
        {"Proton's argument, any case",
         {"", {"proton", "waitforexitandrun", "/g/GAME.EXE"}, "proton"},
         "rally"},
        {"a Windows program's name in another argument only",
         {"", {"/bin/ls", "Game.exe.bak"}, "ls"},
         nullptr},
        {"a native program", {"", {"/opt/gt7/gt7", "--fullscreen"}, "gt7"}, "native"},
        {"a native name as an argument does not count", {"", {"/usr/bin/vim", "gt7"}, "vim"}, nullptr},
        {"the kernel's name, cut to 15 characters", {"", {}, "LongerThanFifte"}, "long"},
        {"nothing known", {"", {"/usr/bin/bash"}, "bash"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto link = findGameLink(links, c.process);
        EXPECT_EQ(link ? link->profile : "none", c.linkedProfile ? c.linkedProfile : "none");
    }
}

}  // namespace
