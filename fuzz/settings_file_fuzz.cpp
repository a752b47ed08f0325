// A settings file as the user might choose it. Input: two bytes choosing what the load filter
// takes, then the file.
#include "fuzz_support.h"
#include "settings_file.h"

namespace {

PedalSelection pedalSelection(unsigned bits) {
    return {(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader input(data, size);
    const unsigned bits = input.byte() | input.byte() << 8;
    LoadSelection selection;
    selection.clutch = pedalSelection(bits);
    static_cast<PedalSelection&>(selection.brake) = pedalSelection(bits >> 3);
    selection.brake.loadOutputLimit = (bits & 0x40) != 0;
    selection.throttle = pedalSelection(bits >> 7);
    const bool cancel = (bits & 0x400) != 0;

    const MemoryFile file(input.rest(), input.restSize());
    Channel clutch(0), brake(1), throttle(2);
    AgreeingMessages messages;
    loadKorvixSettings(
        QString::fromStdString(file.path()), clutch, brake, throttle,
        [&]() -> std::optional<LoadSelection> {
            if (cancel) {
                return std::nullopt;
            }
            return selection;
        },
        messages);
    return 0;
}
