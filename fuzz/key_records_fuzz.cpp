// The stored values of the preferences key, whatever their type and length: input is a
// sequence of values, each a name byte (one of the seven records or the overlay scale), a type
// byte, a length byte and the data.
#include "adjustable_parameters.h"
#include "fuzz_support.h"
#include "preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader input(data, size);
    MemoryPreferencesStore store;
    store.values.emplace();
    while (input.restSize() > 0) {
        const int which = input.byte() % (kKeyEventTypeCount + 1);
        const uint32_t type = input.byte() % 8;
        const size_t length = std::min<size_t>(input.byte(), input.restSize());
        const std::string name =
            which < kKeyEventTypeCount ? keyRecordName(static_cast<KeyEventType>(which)) : kGuiScaleName;
        (*store.values)[name] = {type, {input.rest(), input.rest() + length}};
        input.skip(length);
    }
    AdjustableParameters parameters;
    Preferences preferences(parameters, store);
    preferences.load();
    // What was taken goes back out as the same records.
    preferences.save();
    return 0;
}
