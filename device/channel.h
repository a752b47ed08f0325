#pragma once

#include <array>
#include <cstdint>

// Response curve kind. Reports carry one byte and any value is kept, so the enumeration is
// open: values past MultiPoint are stored and simply draw no curve.
enum CALCTYPE : int32_t { Linear = 0, Exponential = 1, OnePoint = 2, MultiPoint = 3 };

struct GuiSize {
    int X = 0;
    int Y = 0;
    bool operator==(const GuiSize&) const = default;
};

// Pixel sizes of one pedal's four graphs.
struct ChannelGUIInfo {
    GuiSize DeadZoneGUISize;
    GuiSize InputGUISize;
    GuiSize OutputGUISize;
    GuiSize AdjustmentGUISize;
};

// The graph sizes shared by every unit's channels of the same pedal.
struct ChannelGlobal {
    static ChannelGUIInfo clutch;    // clutch
    static ChannelGUIInfo brake;     // brake
    static ChannelGUIInfo throttle;  // throttle
};

inline constexpr int kExponentZero = 32767;  // Exponent value meaning k = 0

// One pedal of one unit: the latest readings it reported and the tool's copy of its settings.
class Channel {
public:
    explicit Channel(int index);

    static void setChannelGUIInfo(const ChannelGUIInfo& clutch, const ChannelGUIInfo& brake,
                                  const ChannelGUIInfo& throttle);

    void resetDefaults();
    int index() const { return index_; }

    int32_t ChannelValue = 0;
    int32_t ChannelValueDeadZone = 0;
    int32_t ChannelValueCalculated = 0;
    int32_t CalibMin = 0;
    int32_t CalibMax = 65535;
    int32_t DeadZoneMin = 0;
    int32_t DeadZoneMax = 0;
    int32_t BrakeOutputLimit = 1000;
    CALCTYPE CalcType = Linear;
    int32_t Exponent = kExponentZero;
    int32_t OnePointValue = 500;
    int32_t OnePointOffset = 500;
    std::array<int32_t, 9> MultiPointArray{};
    int32_t selected = 0;
    const ChannelGUIInfo* guiInfo = nullptr;

    // The settings only, readings and index aside: what files, reports and editors carry.
    bool sameSettings(const Channel& other) const;
    // Takes the other's settings; the readings stay.
    void takeSettings(const Channel& other);

private:
    int32_t index_;
};
