/*
 * Playing the switch sound twice on a machine with no default audio output must only write one
 * debug line per play; where an output exists, any lines written must carry the "Exp: " prefix.
 */
#include "switch_sound.h"

#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include "debug_output.h"

namespace {

TEST(SwitchSound, AMachineWithoutAudioOnlyLosesTheSound) {
    std::vector<std::string> lines;
    DebugOutput::setSink([&](const std::string& line) { lines.push_back(line); });
    SwitchSound sound;
    sound.play();
    sound.play();
    DebugOutput::setSink({});
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"Exp: no audio output device", "Exp: no audio output device"}));
    } else {
        for (const auto& line : lines) {
            // rfind with position 0 finds the prefix only at the start, so this is a starts-with
            // check.
            EXPECT_EQ(line.rfind("Exp: ", 0), 0u) << line;
        }
    }
}

}  // namespace
