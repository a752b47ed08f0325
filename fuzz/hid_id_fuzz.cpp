// udev's HID_ID property of any device plugged in. Checked against a model of the property
// ("bus:vendor:product", hexadecimal, ids of 16 bits), and ids written in udev's form read back
// unchanged.
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "hid_report_descriptor.h"

namespace {

// Bus goes out as 4 hex digits, vendor and product as 8 uppercase ones: bus 3, vendor 0x03EB and
// product 0x2406 give "0003:000003EB:00002406".
std::string udevForm(unsigned bus, unsigned vendor, unsigned product) {
    char text[32];
    std::snprintf(text, sizeof text, "%04X:%08X:%08X", bus, vendor, product);
    return text;
}

// Leading zeros add nothing, so "000003EB" reads as 0x3EB; an empty field, a non-hex character or
// a value past 16 bits gives nothing.
std::optional<uint16_t> modelId(std::string_view field) {
    unsigned value = 0;
    for (const char c : field) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        // The value is checked after each digit, so it never exceeds 0xFFFF before the next
        // multiply and cannot wrap.
        if (digit < 0 || (value = value * 16 + static_cast<unsigned>(digit)) > 0xFFFF) {
            return std::nullopt;
        }
    }
    return field.empty() ? std::nullopt : std::optional<uint16_t>(value);
}

// The bus field before the first colon is not checked; the product runs to the end, so a third
// colon makes it invalid.
std::optional<HidIds> modelHidId(std::string_view text) {
    const size_t first = text.find(':');
    // With no first colon, npos carries through to the refusal below.
    const size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const auto vendor = modelId(text.substr(first + 1, second - first - 1));
    const auto product = modelId(text.substr(second + 1));
    if (!vendor || !product) {
        return std::nullopt;
    }
    return HidIds{*vendor, *product};
}

bool sameIds(const std::optional<HidIds>& a, const std::optional<HidIds>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->vendorId == b->vendorId && a->productId == b->productId));
}

}  // namespace

// The raw bytes are checked first; then the first five bytes give a bus and two 16-bit ids, zero
// past the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    expect(sameIds(parseHidId(text), modelHidId(text)), "HID_ID reads as the model reads it");

    InputReader input(data, size);
    const unsigned bus = input.byte(), vendor = input.byte() | input.byte() << 8,
                   product = input.byte() | input.byte() << 8;
    expect(sameIds(parseHidId(udevForm(bus, vendor, product)),
                   HidIds{static_cast<uint16_t>(vendor), static_cast<uint16_t>(product)}),
           "udev's form reads back as written");
    return 0;
}
