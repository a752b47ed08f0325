#include "channel.h"

ChannelGUIInfo ChannelGlobal::ch1;
ChannelGUIInfo ChannelGlobal::ch2;
ChannelGUIInfo ChannelGlobal::ch3;

Channel::Channel(int ChannelIndex) : _ChannelIndex(ChannelIndex) {
    switch (ChannelIndex) {
        case 1:
            guiInfo = &ChannelGlobal::ch2;
            break;
        case 2:
            guiInfo = &ChannelGlobal::ch3;
            break;
        default:
            guiInfo = &ChannelGlobal::ch1;
            break;
    }
    ResetDefault();
}

void Channel::SetChannelGUIInfo(const ChannelGUIInfo& clutch, const ChannelGUIInfo& brake,
                                const ChannelGUIInfo& throttle) {
    ChannelGlobal::ch1 = clutch;
    ChannelGlobal::ch2 = brake;
    ChannelGlobal::ch3 = throttle;
}

void Channel::ResetDefault() {
    CalibMin = 0;
    CalibMax = 65535;
    DeadZoneMin = 0;
    DeadZoneMax = 0;
    BreakOutputLimit = 1000;
    CalcType = Linear;
    Exponent = kExponentZero;
    OnePointValue = 500;
    OnePointOffset = 500;
    for (int i = 0; i < 9; ++i) {
        MultiPointArray[i] = 100 * (i + 1);
    }
    selected = 0;
}

bool Channel::sameSettings(const Channel& o) const {
    return CalibMin == o.CalibMin && CalibMax == o.CalibMax && DeadZoneMin == o.DeadZoneMin &&
           DeadZoneMax == o.DeadZoneMax && BreakOutputLimit == o.BreakOutputLimit && CalcType == o.CalcType &&
           Exponent == o.Exponent && OnePointValue == o.OnePointValue && OnePointOffset == o.OnePointOffset &&
           MultiPointArray == o.MultiPointArray;
}
