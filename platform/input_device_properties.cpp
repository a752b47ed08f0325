/*
 * Turns udev's property listings into a key-to-value map and builds an InputDeviceInfo from that
 * map for event nodes. parseDeviceProperties splits the text into trimmed lines.
 * describeInputDevice then reads DEVNAME, PRODUCT, NAME and ID_INPUT_JOYSTICK through property(),
 * which yields an empty view for a missing key, so an absent property reads as empty instead of
 * failing.
 */
#include "input_device_properties.h"

#include <charconv>

namespace {

// The pedal unit talks to the program over its own HID connection; its buttons are no hotkeys.
constexpr uint16_t kPedalVendorId = 0x03EB;
constexpr uint16_t kPedalProductId = 0x2406;

// Strips spaces, tabs and carriage returns at both ends, and all-blank text becomes empty. For "
// a=b\r", first is 1 and the last kept index is 3, giving "a=b".
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Accepts only a whole field of hex digits that fits 16 bits: empty text, trailing characters or a
// value above 0xFFFF give nullopt. from_chars takes no 0x prefix, so "0x3" stops at the x and
// fails.
std::optional<uint16_t> hexField(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

struct InputId {
    uint16_t vendorId, productId;
};

// PRODUCT is "bus/vendor/product/version" in hexadecimal.
std::optional<InputId> parseProduct(std::string_view text) {
    uint16_t fields[4] = {};
    // Needs exactly four fields: a slash after the fourth, or a missing one before it, fails.
    // "3/1a/2b/100" yields vendor 0x1A and product 0x2B. Bus and version are parsed only to check
    // them.
    for (size_t i = 0; i < 4; ++i) {
        const auto slash = text.find('/');
        const bool last = i == 3;
        const auto field = hexField(text.substr(0, slash));
        if (!field || last != (slash == std::string_view::npos)) {
            return std::nullopt;
        }
        fields[i] = *field;
        text = last ? std::string_view{} : text.substr(slash + 1);
    }
    return InputId{fields[1], fields[2]};
}

std::string_view property(const DeviceProperties& properties, std::string_view key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string_view{} : std::string_view(it->second);
}

}  // namespace

DeviceProperties parseDeviceProperties(std::string_view text) {
    DeviceProperties properties;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        const auto line = trimmed(text.substr(0, newline));
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        const auto equals = line.find('=');
        // Lines without '=', with an empty key, or starting with '#' are skipped. The value is
        // everything after the first '=', so "A=b=c" maps A to "b=c", and a key listed again
        // replaces the earlier value.
        if (equals == std::string_view::npos || equals == 0 || line.front() == '#') {
            continue;
        }
        properties[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return properties;
}

std::optional<InputDeviceInfo> describeInputDevice(const DeviceProperties& properties) {
    const auto node = property(properties, "DEVNAME");
    if (!node.starts_with("/dev/input/event")) {
        return std::nullopt;  // the joystick interface nodes and the input parents are not read
    }
    InputDeviceInfo info;
    info.path = std::string(node);
    const auto id = parseProduct(property(properties, "PRODUCT"));
    // A missing or malformed PRODUCT leaves both ids at 0.
    if (id) {
        info.vendorId = id->vendorId;
        info.productId = id->productId;
    }
    // The input parent's NAME, which udev gives in double quotes.
    std::string_view name = property(properties, "NAME");
    // Quotes are stripped only when both ends have one; a lone quote stays in the name.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        name = name.substr(1, name.size() - 2);
    }
    info.name = std::string(name);
    const bool pedalUnit = id && id->vendorId == kPedalVendorId && id->productId == kPedalProductId;
    // Without an input id the controller could not be named in a binding.
    info.isController = property(properties, "ID_INPUT_JOYSTICK") == "1" && id && !pedalUnit;
    return info;
}
