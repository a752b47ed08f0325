/*
 * Maps each of the seven parameters to the pedal channel and int32 field it adjusts and the editor
 * kind that shows it, and reads that field's current value off a unit in the editor's units.
 */
#include "parameter_fields.h"

#include <array>
#include <limits>

#include "hid_device.h"

namespace {

constexpr int kClutchIndex = 0;
constexpr int kBrakeIndex = 1;
constexpr int kThrottleIndex = 2;

// Rows follow KeyEventType order, so a parameter's value is its row; the three exponent rows
// differ only in pedal.
constexpr std::array<ParameterField, kKeyEventTypeCount> kFields = {{
    {kBrakeIndex, EditorKind::MaxBrakeForce, &Channel::DeadZoneMax},
    {kBrakeIndex, EditorKind::OutputLimit, &Channel::BrakeOutputLimit},
    {kThrottleIndex, EditorKind::Exponent, &Channel::Exponent},
    {kBrakeIndex, EditorKind::Exponent, &Channel::Exponent},
    {kClutchIndex, EditorKind::Exponent, &Channel::Exponent},
    {kClutchIndex, EditorKind::OnePointValue, &Channel::OnePointValue},
    {kClutchIndex, EditorKind::OnePointOffset, &Channel::OnePointOffset},
}};

}  // namespace

ParameterField parameterField(KeyEventType type) {
    // at() throws std::out_of_range for a value past the seven rows rather than reading beyond the
    // array.
    return kFields.at(static_cast<size_t>(type));
}

float keyConfigValue(int type, const HidDevice* unit) {
    if (!unit || type < 0 || type >= kKeyEventTypeCount) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    const ParameterField f = kFields[static_cast<size_t>(type)];
    // Any pedal index other than clutch or brake falls to the throttle channel.
    const Channel& channel = f.pedal == kClutchIndex  ? unit->clutchChannel
                             : f.pedal == kBrakeIndex ? unit->brakeChannel
                                                      : unit->throttleChannel;
    return static_cast<float>(boxValueFromField(f.editor, channel.*f.field));
}
