/*
 * Gives each pedal channel its settings and a pointer to its pedal's shared graph sizes.
 * resetDefaults sets the settings to the tool's defaults. sameSettings and takeSettings compare or
 * copy those same settings between channels. Every channel of a pedal, on every unit, points at
 * one static ChannelGUIInfo, so a single setChannelGUIInfo call resizes them all.
 */
#include "channel.h"

ChannelGUIInfo ChannelGlobal::clutch;
ChannelGUIInfo ChannelGlobal::brake;
ChannelGUIInfo ChannelGlobal::throttle;

Channel::Channel(int index) : index_(index) {
    // Index 1 is the brake and 2 the throttle; 0 and any other value, out-of-range ones included,
    // share the clutch's record.
    switch (index) {
        case 1:
            guiInfo = &ChannelGlobal::brake;
            break;
        case 2:
            guiInfo = &ChannelGlobal::throttle;
            break;
        default:
            guiInfo = &ChannelGlobal::clutch;
            break;
    }
    resetDefaults();
}

void Channel::setChannelGUIInfo(const ChannelGUIInfo& clutch, const ChannelGUIInfo& brake,
                                const ChannelGUIInfo& throttle) {
    // The shared records are overwritten in place, so every guiInfo pointer already handed out
    // sees the new sizes without being reassigned.
    ChannelGlobal::clutch = clutch;
    ChannelGlobal::brake = brake;
    ChannelGlobal::throttle = throttle;
}

void Channel::resetDefaults() {
    CalibMin = 0;
    CalibMax = 65535;
    DeadZoneMin = 0;
    DeadZoneMax = 0;
    BrakeOutputLimit = 1000;
    CalcType = Linear;
    Exponent = kExponentZero;
    OnePointValue = 500;
    OnePointOffset = 500;
    // Entry i becomes 100 × (i + 1): 100, 200, … 900.
    for (int i = 0; i < 9; ++i) {
        MultiPointArray[i] = 100 * (i + 1);
    }
    // The three readings (ChannelValue, ChannelValueDeadZone, ChannelValueCalculated) keep their
    // values.
    selected = 0;
}

bool Channel::sameSettings(const Channel& o) const {
    // Neither `selected` nor guiInfo is compared, so channels that differ only in the chosen
    // multi-point entry count as the same.
    return CalibMin == o.CalibMin && CalibMax == o.CalibMax && DeadZoneMin == o.DeadZoneMin &&
           DeadZoneMax == o.DeadZoneMax && BrakeOutputLimit == o.BrakeOutputLimit && CalcType == o.CalcType &&
           Exponent == o.Exponent && OnePointValue == o.OnePointValue && OnePointOffset == o.OnePointOffset &&
           MultiPointArray == o.MultiPointArray;
}

void Channel::takeSettings(const Channel& o) {
    CalibMin = o.CalibMin;
    CalibMax = o.CalibMax;
    DeadZoneMin = o.DeadZoneMin;
    DeadZoneMax = o.DeadZoneMax;
    BrakeOutputLimit = o.BrakeOutputLimit;
    CalcType = o.CalcType;
    Exponent = o.Exponent;
    OnePointValue = o.OnePointValue;
    OnePointOffset = o.OnePointOffset;
    MultiPointArray = o.MultiPointArray;
}
