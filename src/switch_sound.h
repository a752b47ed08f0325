#pragma once

#include <memory>

class QSoundEffect;

// The "switch" sound that confirms a hotkey. It starts and returns at once; a machine that
// cannot play it only loses the sound and says so on the debug output.
class SwitchSound {
public:
    SwitchSound();
    ~SwitchSound();

    void play();

private:
    // Made on first use: most sessions never press a hotkey, and opening audio costs time.
    std::unique_ptr<QSoundEffect> effect_;
};
