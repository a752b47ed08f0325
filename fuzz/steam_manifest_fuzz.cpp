// Steam's libraryfolders.vdf and appmanifest_*.acf as any bytes. Oracle: what was read, written
// back in the format's plainest form, reads back as the same keys and values; and a text that
// nests deeper than the bound is refused, never read.
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "key_values.h"

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c == '\n' ? std::string("\\n") : c == '\t' ? std::string("\\t") : std::string(1, c);
    }
    return out + '"';
}

std::string written(const KeyValues& block) {
    std::string text;
    for (const KeyValues& entry : block.children) {
        text += quoted(entry.key) +
                (entry.block ? " {\n" + written(entry) + "}\n" : " " + quoted(entry.value) + "\n");
    }
    return text;
}

int depth(const KeyValues& block) {
    int deepest = 0;
    for (const KeyValues& entry : block.children) {
        if (entry.block) {
            deepest = std::max(deepest, 1 + depth(entry));
        }
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parsed = parseKeyValues(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) {
        return 0;
    }
    expect(depth(*parsed) < kMaxKeyValuesDepth, "no block nests deeper than the bound");
    const auto again = parseKeyValues(written(*parsed));
    expect(again.has_value(), "what was read, written back, reads again");
    expect(again && *again == *parsed, "and reads as the same keys and values");
    return 0;
}
