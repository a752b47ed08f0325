#include "hid_report_descriptor.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <vector>

namespace {

enum ItemType : uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };
enum MainTag : uint8_t { kInput = 0x8, kOutput = 0x9 };
enum GlobalTag : uint8_t { kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA, kPop = 0xB };

struct GlobalState {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint32_t reportId = 0;
};

// Sizes come from the device: an absurd descriptor must come out as absurdly long, never wrap
// around to a length that looks like a real one.
uint64_t saturatingAdd(uint64_t a, uint64_t b) {
    return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

uint16_t lengthInBytes(const std::map<uint32_t, uint64_t>& bitsById) {
    uint64_t longest = 0;
    for (const auto& [id, bits] : bitsById) {
        longest = std::max(longest, bits / 8 + (bits % 8 != 0));
    }
    if (bitsById.empty()) {
        return 0;
    }
    return static_cast<uint16_t>(std::min<uint64_t>(longest + 1, UINT16_MAX));
}

}  // namespace

std::optional<HidReportLengths> parseReportDescriptor(std::span<const uint8_t> descriptor) {
    GlobalState state;
    std::vector<GlobalState> stack;
    std::map<uint32_t, uint64_t> inputBits, outputBits;
    bool numbered = false;

    size_t pos = 0;
    while (pos < descriptor.size()) {
        const uint8_t prefix = descriptor[pos];
        if (prefix == 0xFE) {  // long item: skip its data
            if (pos + 2 >= descriptor.size()) {
                return std::nullopt;
            }
            const size_t dataSize = descriptor[pos + 1];
            pos += 3 + dataSize;
            if (pos > descriptor.size()) {
                return std::nullopt;
            }
            continue;
        }
        const size_t dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (pos + 1 + dataSize > descriptor.size()) {
            return std::nullopt;
        }
        uint32_t data = 0;
        for (size_t i = 0; i < dataSize; ++i) {
            data |= static_cast<uint32_t>(descriptor[pos + 1 + i]) << (8 * i);
        }
        const auto type = static_cast<uint8_t>((prefix >> 2) & 0x3);
        const auto tag = static_cast<uint8_t>(prefix >> 4);
        pos += 1 + dataSize;

        if (type == kGlobal) {
            switch (tag) {
                case kReportSize:
                    state.reportSize = data;
                    break;
                case kReportCount:
                    state.reportCount = data;
                    break;
                case kReportId:
                    state.reportId = data;
                    numbered = true;
                    break;
                case kPush:
                    stack.push_back(state);
                    break;
                case kPop:
                    if (!stack.empty()) {
                        state = stack.back();
                        stack.pop_back();
                    }
                    break;
                default:
                    break;
            }
        } else if (type == kMain && (tag == kInput || tag == kOutput)) {
            auto& bits = tag == kInput ? inputBits : outputBits;
            uint64_t& sum = bits[state.reportId];
            sum = saturatingAdd(sum, static_cast<uint64_t>(state.reportSize) * state.reportCount);
        }
    }
    return HidReportLengths{lengthInBytes(inputBits), lengthInBytes(outputBits), numbered};
}

std::optional<HidIds> parseHidId(std::string_view property) {
    const auto first = property.find(':');
    const auto second = property.find(':', first == std::string_view::npos ? first : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) {
        return std::nullopt;
    }
    auto parseHex = [](std::string_view text, uint16_t& out) {
        uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 0xFFFF) {
            return false;
        }
        out = static_cast<uint16_t>(value);
        return true;
    };
    HidIds ids;
    if (!parseHex(property.substr(first + 1, second - first - 1), ids.vendorId) ||
        !parseHex(property.substr(second + 1), ids.productId)) {
        return std::nullopt;
    }
    return ids;
}
