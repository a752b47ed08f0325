// udev's properties of any input device plugged in, as the controller discovery reads them.
// Input: the properties' text as it is; and, read from the same bytes, an event device whose
// properties (node, ids or none, joystick, the name in quotes or bare) are written in udev's form
// among that text, which must be described as written.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "fuzz_input.h"
#include "input_device_properties.h"

namespace {

// Text for one property line: a line break would end it.
std::string bytesOf(InputReader& input, size_t length) {
    length = std::min(length, input.restSize());
    std::string text(reinterpret_cast<const char*>(input.rest()), length);
    input.skip(length);
    std::replace(text.begin(), text.end(), '\n', '?');
    return text;
}

// A value as udev may give it without quotes: it has no blanks at its ends, and it is not one in
// quotes, so it stands for itself, a lone quote included.
std::string asBareValue(std::string text) {
    for (char& c : text) {
        if (c == ' ' || c == '\t' || c == '\r') {
            c = '_';
        }
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        text += '_';
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    describeInputDevice(parseDeviceProperties(text));

    InputReader input(data, size);
    const unsigned node = input.byte();
    unsigned bus = input.byte(), vendor = input.byte() | input.byte() << 8,
             product = input.byte() | input.byte() << 8;
    const uint8_t kind = input.byte();
    const bool joystick = kind & 1;
    const bool withoutIds = kind & 2;  // no PRODUCT line: nothing to name it by in a binding
    if (input.byte() & 1) {
        vendor = 0x03EB, product = 0x2406;  // the pedal unit itself
    }
    const bool quotedName = input.byte() & 1;
    const std::string name = bytesOf(input, input.byte() % 64);
    const std::string nameLine = "NAME=" + (quotedName ? '"' + name + '"' : asBareValue(name)) + "\n";
    if (withoutIds) {
        vendor = 0, product = 0;
    }
    char productLine[64] = "";
    if (!withoutIds) {
        std::snprintf(productLine, sizeof productLine, "PRODUCT=%x/%x/%x/111\n", bus, vendor, product);
    }
    char written[160];
    std::snprintf(written, sizeof written, "\nDEVNAME=/dev/input/event%u\n%sID_INPUT_JOYSTICK=%d\n", node,
                  productLine, joystick ? 1 : 0);
    // Lines of the input before and after, as long as they do not set the same properties again.
    std::string properties(reinterpret_cast<const char*>(input.rest()), input.restSize());
    for (const char* key : {"DEVNAME=", "PRODUCT=", "ID_INPUT_JOYSTICK=", "NAME="}) {
        for (size_t at = properties.find(key); at != std::string::npos; at = properties.find(key, at)) {
            properties[at] = '#';
        }
    }
    const size_t middle = properties.size() / 2;
    properties.insert(std::min(middle, properties.size()), written + nameLine);
    const auto info = describeInputDevice(parseDeviceProperties(properties));
    expect(info && info->path == "/dev/input/event" + std::to_string(node),
           "the event node is the one written");
    expect(info->vendorId == vendor && info->productId == product, "the ids are the ones written");
    const bool pedalUnit = vendor == 0x03EB && product == 0x2406;
    expect(info->isController == (joystick && !pedalUnit && !withoutIds),
           "a joystick other than the pedal unit is a controller, when it has ids to be named by");
    expect(info->name == (quotedName ? name : asBareValue(name)),
           "the name is the one written, without udev's quotes");
    return 0;
}
