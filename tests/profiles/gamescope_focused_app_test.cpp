#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "gamescope_focused_app.h"
#include "x_desktop.h"

namespace {

struct RootPropertyCase {
    const char* name;
    // xprop's arguments that set the root window's property, after -root; none: left unset.
    const char* xprop;
    std::optional<uint32_t> expected;
};

// The reader against an X server of the test's own, whose root property the test sets as gamescope
// does, with xprop.
TEST(GamescopeFocusedApp, ReadsTheAppInFrontFromTheRootWindow) {
    for (const char* program : {"Xvfb", "xprop"}) {
        if (findProgram(program).empty()) {
            GTEST_SKIP() << program << " is not installed (scripts/install-deps.sh installs it)";
        }
    }
    XvfbServer server("320x240x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not say which display it took";
    const RootPropertyCase cases[] = {
        {"no gamescope", nullptr, std::nullopt},
        {"a game in front", "-f GAMESCOPE_FOCUSED_APP 32c -set GAMESCOPE_FOCUSED_APP 4242", 4242u},
        {"the largest app id", "-f GAMESCOPE_FOCUSED_APP 32c -set GAMESCOPE_FOCUSED_APP 4294967295",
         4294967295u},
        {"not a number", "-f GAMESCOPE_FOCUSED_APP 8s -set GAMESCOPE_FOCUSED_APP 4242", std::nullopt},
        {"taken away", "-remove GAMESCOPE_FOCUSED_APP", std::nullopt},
    };
    GamescopeFocusedApp reader(server.display());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.xprop) {
            const std::string command =
                findProgram("xprop") + " -display " + server.display() + " -root " + c.xprop;
            ASSERT_EQ(std::system(command.c_str()), 0) << command;
        }
        EXPECT_EQ(reader.focusedApp(), c.expected);
    }
}

TEST(GamescopeFocusedApp, NamesNothingWithoutADisplay) {
    GamescopeFocusedApp reader(":4095");
    EXPECT_EQ(reader.focusedApp(), std::nullopt);
}

}  // namespace
