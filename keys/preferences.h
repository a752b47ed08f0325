#pragma once

#include <cstdint>

#include "adjustable_parameters.h"
#include "preferences_store.h"

// What survives a restart: the seven parameters' bindings, steps and flags, and the overlay's
// scale. Every save rewrites all of it.
class Preferences {
public:
    Preferences(AdjustableParameters& parameters, PreferencesStore& store)
        : parameters_(parameters), store_(store) {}

    // Takes each stored value that is well formed; anything else keeps what it had.
    void load();
    // False when the store could not be written; nothing is reported to the user.
    bool save();

    // The overlay's scale in percent; 0 until one is stored.
    uint32_t guiScale() const { return guiScale_; }
    // Saves everything.
    void setGuiScale(uint32_t percent);

private:
    AdjustableParameters& parameters_;
    PreferencesStore& store_;
    uint32_t guiScale_ = 0;
};

// The name of a parameter's stored record, "Key_MAXBRAKEFORCE" and so on.
const char* keyRecordName(KeyEventType type);
inline constexpr const char* kGuiScaleName = "GUI_SCALE";
