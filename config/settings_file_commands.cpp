/*
 * Runs the settings file load and save for the window, adding to loadKorvixSettings a message for
 * the three silent not-a-settings-file results. After a successful load it sends each channel's
 * configuration and refreshes the editors through the callbacks. Saving passes straight through to
 * saveKorvixSettings, which reports its own failures.
 */
#include "settings_file_commands.h"

#include <string>
#include <utility>

#include "settings_file.h"

namespace {

// The loader stays silent about these; the user still has to learn why nothing happened.
const char* notASettingsFileReason(int result) {
    // Loaded, Cancelled and Failed get no text: the first two need none, and the loader has
    // already shown the message for Failed.
    switch (result) {
        case LoadResult::NoConfigRoot:
            return "it has no \"QuorvaneConfig\" root element";
        case LoadResult::UnsupportedVersion:
            return "its version is neither 1.0 nor 1.1";
        case LoadResult::OtherModel:
            return "it was written for another model";
        default:
            return nullptr;
    }
}

}  // namespace

SettingsFileCommands::SettingsFileCommands(Callbacks callbacks, MessageSink& messages)
    : callbacks_(std::move(callbacks)), messages_(messages) {}

int SettingsFileCommands::loadSettingsFromFile(const QString& filename, Channel& clutch, Channel& brake,
                                               Channel& throttle, std::vector<ClampedValue>* clamped) {
    const int result =
        loadKorvixSettings(filename, clutch, brake, throttle, callbacks_.askFilter, messages_, clamped);
    if (const char* reason = notASettingsFileReason(result)) {
        messages_.showMessage(std::string("The file is not a settings file of this unit: ") + reason +
                              ". Nothing was loaded.");
    }
    // Cancelled, Failed and the three not-a-file results all return here, so nothing is sent to
    // the unit unless the channels changed.
    if (result != LoadResult::Loaded) {
        return result;
    }
    // Sent in the order clutch, brake, throttle, and before the editors are filled, so that the
    // editors show what the unit was sent.
    callbacks_.sendChannelConfig(clutch);
    callbacks_.sendChannelConfig(brake);
    callbacks_.sendChannelConfig(throttle);
    callbacks_.fillEditors();
    return result;
}

void SettingsFileCommands::saveSettingsToFile(const QString& filename, const Channel& clutch,
                                              const Channel& brake, const Channel& throttle) {
    // The result is dropped; the user learns of a failure only through the sink.
    saveKorvixSettings(filename, clutch, brake, throttle, messages_);
}
