/*
 * Turns a settings-file element and its raw value into words as the window's editors show it. The
 * curve type picks a name by index. Every other known element looks up a printf phrase and formats
 * its value after that element's conversion. Unknown elements and curve indexes out of range give
 * an empty string.
 */
#include "value_meaning.h"

#include <cstdio>
#include <iterator>

#include "settings_schema.h"

namespace {

using namespace SettingsSchema;

// `shown` turns the raw file value into the number the editor shows, for example a Startpoint
// Deadzone of 250 becomes 2.5.
struct Meaning {
    const char* element;
    const char* phrase;  // printf form with one double: the value as the window shows it
    double (*shown)(int32_t value);
};

const char* const kCurveNames[] = {"the Linear curve", "the Exponential curve", "the One Point curve",
                                   "the Multi Point curve"};

// The window's editors and their units, as the file's own comments give them.
const Meaning kMeanings[] = {
    {kDeadZoneMin, "a Startpoint Deadzone of %g %%", [](int32_t v) { return v / 100.0; }},
    {kDeadZoneMax, "an Endpoint Deadzone of %g %%", [](int32_t v) { return v / 100.0; }},
    {kBrakeNames11.maxForce, "a Maximum Brake Force of %g %%",
     [](int32_t v) { return (kDeadZoneLimit - v) / 100.0; }},
    {kBrakeNames10.maxForce, "a Maximum Brake Force of %g %%",
     [](int32_t v) { return (kDeadZoneLimit - v) / 100.0; }},
    {kBrakeNames11.outputLimit, "a Brake Output Limit of %g %%", [](int32_t v) { return v / 10.0; }},
    {kBrakeNames10.outputLimit, "a Brake Output Limit of %g %%", [](int32_t v) { return v / 10.0; }},
    {kExpValue, "an exponent of %g", [](int32_t v) { return v / 1000.0; }},
    {kOnePointOffset, "a One Point input of %g", [](int32_t v) { return v / 10.0; }},
    {kOnePointValue, "a One Point output of %g", [](int32_t v) { return v / 10.0; }},
    {kValue, "a Multi Point value of %g %%", [](int32_t v) { return v / 10.0; }},
};

}  // namespace

// The curve type is checked before the table, which has no entry for it. In the table the first
// element with a matching name wins.
std::string windowMeaning(const std::string& element, int32_t value) {
    if (element == kCalcType) {
        return value >= 0 && value < static_cast<int32_t>(std::size(kCurveNames)) ? kCurveNames[value] : "";
    }
    for (const Meaning& meaning : kMeanings) {
        if (element == meaning.element) {
            // A phrase longer than 95 characters is cut short by snprintf rather than overflowing
            // the buffer.
            char text[96];
            std::snprintf(text, sizeof text, meaning.phrase, meaning.shown(value));
            return text;
        }
    }
    return "";
}
