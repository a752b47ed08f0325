#pragma once

#include <memory>

class QAudioSink;
class SoundFromStart;

// The "switch" sound that confirms a hotkey. It starts and returns at once; a step while it still
// sounds starts it again from the beginning, so every step is heard. A machine that cannot play
// it only loses the sound and says so on the debug output.
class SwitchSound {
public:
    SwitchSound();
    ~SwitchSound();

    void play();

private:
    bool open();

    // Made on first use: most sessions never press a hotkey, and opening audio costs time.
    std::unique_ptr<SoundFromStart> samples_;
    std::unique_ptr<QAudioSink> sink_;
    bool unreadable_ = false;
};
