#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "channel.h"
#include "load_selection.h"
#include "message_sink.h"
#include "settings_file.h"

// The file dialogs' filter for settings files, and the name the open dialog starts with.
// "*" rather than "*.*": Qt takes "*.*" literally, which would hide names without a dot.
inline constexpr char kSettingsFileDialogFilter[] = "Config XML (*.xml);;All files (*)";
inline constexpr char kSettingsFileOpenName[] = "*.xml";

// "Load settings from file" and "Save settings to file" for the current unit, once the window
// has asked for the file.
class SettingsFileCommands {
public:
    struct Callbacks {
        std::function<void(Channel&)> sendChannelConfig;          // sends one channel's configuration
        std::function<void()> fillEditors;                        // refreshes the three pedal editors
        std::function<std::optional<LoadSelection>()> askFilter;  // the load filter dialog
    };

    SettingsFileCommands(Callbacks callbacks, MessageSink& messages);

    // Applies and sends the file's settings only when all of it loaded; a failed load leaves
    // the channels and the unit as they were. Returns loadKorvixSettings's result; `clamped`, when
    // given, gets the values the file holds out of range.
    int loadSettingsFromFile(const QString& filename, Channel& clutch, Channel& brake, Channel& throttle,
                             std::vector<ClampedValue>* clamped = nullptr);
    void saveSettingsToFile(const QString& filename, const Channel& clutch, const Channel& brake,
                            const Channel& throttle);

private:
    Callbacks callbacks_;
    MessageSink& messages_;
};
