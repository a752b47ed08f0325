// The load filter's choices as given to tunewell's --only and over the window's socket: any
// comma-separated text. Checked against a small model of the names (a pedal, or a pedal and one
// of its choices, in any case, blanks around them), and every choice made by the input's first
// two bytes named and read back unchanged, each name as long as it is.
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

#include "fuzz_input.h"
#include "load_items.h"

namespace {

// The ten choices in the dialog's order, written out here rather than taken from the code.
constexpr std::array<const char*, 10> kNames = {"clutch.startpoint-deadzone",
                                                "clutch.endpoint-deadzone",
                                                "clutch.adjusment",
                                                "brake.startpoint-deadzone",
                                                "brake.maximum-brake-force",
                                                "brake.brake-output-limit",
                                                "brake.adjusment",
                                                "throttle.startpoint-deadzone",
                                                "throttle.endpoint-deadzone",
                                                "throttle.adjusment"};

std::array<bool, 10> flagsOf(const LoadSelection& s) {
    return {s.clutch.loadStartDeadZone, s.clutch.loadEndDeadZone,     s.clutch.loadCurve,
            s.brake.loadStartDeadZone,  s.brake.loadEndDeadZone,      s.brake.loadOutputLimit,
            s.brake.loadCurve,          s.throttle.loadStartDeadZone, s.throttle.loadEndDeadZone,
            s.throttle.loadCurve};
}

LoadSelection selectionOf(const std::array<bool, 10>& f) {
    LoadSelection s;
    bool* const fields[] = {&s.clutch.loadStartDeadZone, &s.clutch.loadEndDeadZone,
                            &s.clutch.loadCurve,         &s.brake.loadStartDeadZone,
                            &s.brake.loadEndDeadZone,    &s.brake.loadOutputLimit,
                            &s.brake.loadCurve,          &s.throttle.loadStartDeadZone,
                            &s.throttle.loadEndDeadZone, &s.throttle.loadCurve};
    for (size_t i = 0; i < f.size(); ++i) {
        *fields[i] = f[i];
    }
    return s;
}

std::string trimmedLowercase(std::string text) {
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    text.erase(text.begin(), std::find_if_not(text.begin(), text.end(), blank));
    text.erase(std::find_if_not(text.rbegin(), text.rend(), blank).base(), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The choices a name stands for; none when it names nothing.
std::array<bool, 10> namedBy(const std::string& name) {
    std::array<bool, 10> named{};
    for (size_t i = 0; i < kNames.size(); ++i) {
        const std::string full = kNames[i];
        named[i] = name == full || name == full.substr(0, full.find('.'));
    }
    return named;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ParsedLoadItems parsed = parseLoadItems(text);
    std::array<bool, 10> taken{};
    std::optional<std::string> unknown;
    for (size_t start = 0; !unknown;) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string name = trimmedLowercase(text.substr(start, comma - start));
        const std::array<bool, 10> named = namedBy(name);
        if (std::none_of(named.begin(), named.end(), [](bool b) { return b; })) {
            unknown = name;
        }
        for (size_t i = 0; i < taken.size(); ++i) {
            taken[i] = taken[i] || named[i];
        }
        if (comma == text.size()) {
            break;
        }
        start = comma + 1;
    }
    if (unknown) {
        expect(!parsed.selection && parsed.unknownItem == *unknown,
               "a list is refused at its first unknown name");
    } else {
        expect(parsed.selection && flagsOf(*parsed.selection) == taken,
               "a list takes what its names name and nothing else");
    }

    InputReader input(data, size);
    const unsigned bits = input.byte() | input.byte() << 8;
    std::array<bool, 10> chosen{};
    for (size_t i = 0; i < chosen.size(); ++i) {
        chosen[i] = (bits >> i) & 1;
    }
    if (std::none_of(chosen.begin(), chosen.end(), [](bool b) { return b; })) {
        return 0;  // no names: every choice, as the load filter's default
    }
    std::string list;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (chosen[i]) {
            list += (list.empty() ? "" : ",") + std::string(kNames[i]);
        }
    }
    const ParsedLoadItems back = parseLoadItems(list);
    expect(back.selection && flagsOf(*back.selection) == chosen, "every choice named is read back");
    expect(
        loadItemNames(selectionOf(chosen)) ==
            [&] {
                std::vector<std::string> names;
                for (size_t i = 0; i < chosen.size(); ++i) {
                    if (chosen[i]) {
                        names.emplace_back(kNames[i]);
                    }
                }
                return names;
            }(),
        "the choices are named in the dialog's order");
    return 0;
}
