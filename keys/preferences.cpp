/*
 * Persists the seven parameters through a PreferencesStore as one binary record each, named by
 * keyRecordName, plus a dword for the overlay scale. load merges what is well formed into the
 * parameters; save encodes every parameter and the scale and writes them in one call.
 */
#include "preferences.h"

#include <array>

#include "key_record.h"

const char* keyRecordName(KeyEventType type) {
    static constexpr std::array<const char*, kKeyEventTypeCount> names = {
        "Key_MAXBRAKEFORCE", "Key_BRAKEOUTLIMIT", "Key_EXP_THRL",  "Key_EXP_BRK",
        "Key_EXP_CLT",       "Key_OPCLT_UPDW",    "Key_OPCLT_LFRG"};
    // at() throws for a type outside the seven, so an out-of-range cast never yields a name.
    return names.at(static_cast<size_t>(type));
}

void Preferences::load() {
    const auto values = store_.readKey();
    // With no readable key nothing changes; parameters and scale keep their current values.
    if (!values) {
        return;
    }
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const auto type = static_cast<KeyEventType>(i);
        const auto found = values->find(keyRecordName(type));
        // A missing record or one stored under another type leaves only that parameter as it was;
        // the rest still load.
        if (found == values->end() || found->second.type != StoreValue::Binary) {
            continue;
        }
        // Only a record that decodes is restored; a malformed one is skipped like a missing one.
        if (const auto stored = decodeKeyRecord(type, found->second.data)) {
            parameters_.restore(*stored);
        }
    }
    const auto scale = values->find(kGuiScaleName);
    if (scale != values->end()) {
        // A scale that is not a four-byte dword keeps the current scale.
        guiScale_ = scale->second.toDword().value_or(guiScale_);
    }
}

bool Preferences::save() {
    StoreValues values;
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const auto type = static_cast<KeyEventType>(i);
        const KeyRecord record = encodeKeyRecord(parameters_.parameter(type));
        values[keyRecordName(type)] = StoreValue::binary({record.begin(), record.end()});
    }
    values[kGuiScaleName] = StoreValue::dword(guiScale_);
    return store_.writeValues(values);
}

void Preferences::setGuiScale(uint32_t percent) {
    guiScale_ = percent;
    // save's result is not passed on; guiScale() returns the new value either way.
    save();
}
