// The stored values of the preferences key, whatever their type and length: input is a
// sequence of values, each a name byte (one of the seven records or the overlay scale), a type
// byte, a length byte and the data. Checked: loading and saving again gives back every valid
// record byte for byte (but for the bits the record leaves zero), and the defaults for the rest.
#include "adjustable_parameters.h"
#include "fuzz_support.h"
#include "key_record.h"
#include "little_endian.h"
#include "preferences.h"

namespace {

// The record's flag bytes keep only their defined bits.
std::vector<uint8_t> definedBits(std::vector<uint8_t> record) {
    record[8] &= 0x0F;
    record[17] &= 0x0F;
    record[22] &= 0x03;
    return record;
}

}  // namespace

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
    const StoreValues stored = *store.values;
    AdjustableParameters parameters;
    Preferences preferences(parameters, store);
    preferences.load();
    // What was taken goes back out as the same records.
    expect(preferences.save(), "a key in memory can be written");

    const AdjustableParameters defaults;
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const auto type = static_cast<KeyEventType>(i);
        const auto found = stored.find(keyRecordName(type));
        const bool valid = found != stored.end() && found->second.type == StoreValue::Binary &&
                           found->second.data.size() == kKeyRecordSize;
        const KeyRecord defaultRecord = encodeKeyRecord(defaults.parameter(type));
        const std::vector<uint8_t> expected =
            valid ? definedBits(found->second.data)
                  : std::vector<uint8_t>(defaultRecord.begin(), defaultRecord.end());
        expect(store.values->at(keyRecordName(type)) == StoreValue::binary(expected),
               "a valid record comes back as stored, anything else as the default");
    }
    const auto scale = stored.find(kGuiScaleName);
    const bool validScale =
        scale != stored.end() && scale->second.type == StoreValue::Dword && scale->second.data.size() == 4;
    expect(preferences.guiScale() == (validScale ? readLE32(scale->second.data, 0) : 0u),
           "the scale is the stored dword, or 0");
    return 0;
}
