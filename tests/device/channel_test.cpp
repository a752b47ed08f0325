#include <gtest/gtest.h>

#include "channel.h"

namespace {

TEST(Channel, NewChannelHoldsZeroReadingsAndDefaults) {
    Channel c(1);
    EXPECT_EQ(c.ChannelValue, 0);
    EXPECT_EQ(c.ChannelValueDeadZone, 0);
    EXPECT_EQ(c.ChannelValueCalculated, 0);
    EXPECT_EQ(c.CalibMin, 0);
    EXPECT_EQ(c.CalibMax, 65535);
    EXPECT_EQ(c.DeadZoneMin, 0);
    EXPECT_EQ(c.DeadZoneMax, 0);
    EXPECT_EQ(c.BrakeOutputLimit, 1000);
    EXPECT_EQ(c.CalcType, Linear);
    EXPECT_EQ(c.Exponent, 32767);
    EXPECT_EQ(c.OnePointValue, 500);
    EXPECT_EQ(c.OnePointOffset, 500);
    EXPECT_EQ(c.MultiPointArray, (std::array<int32_t, 9>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
    EXPECT_EQ(c.selected, 0);
}

TEST(Channel, ResetDefaultKeepsReadingsAndIndex) {
    Channel c(2);
    c.ChannelValue = 11;
    c.ChannelValueDeadZone = 22;
    c.ChannelValueCalculated = 33;
    c.CalibMin = 500;
    c.CalcType = MultiPoint;
    c.MultiPointArray[3] = 1;
    c.selected = 5;
    c.resetDefaults();
    EXPECT_EQ(c.ChannelValue, 11);
    EXPECT_EQ(c.ChannelValueDeadZone, 22);
    EXPECT_EQ(c.ChannelValueCalculated, 33);
    EXPECT_EQ(c.index(), 2);
    EXPECT_TRUE(c.sameSettings(Channel(2)));
    EXPECT_EQ(c.selected, 0);
}

TEST(Channel, TakesTheGraphSizesOfItsOwnPedal) {
    ChannelGUIInfo clutch, brake, throttle;
    clutch.InputGUISize = {1, 1};
    brake.InputGUISize = {2, 2};
    throttle.InputGUISize = {3, 3};
    Channel::setChannelGUIInfo(clutch, brake, throttle);
    EXPECT_EQ(Channel(0).guiInfo->InputGUISize, (GuiSize{1, 1}));
    EXPECT_EQ(Channel(1).guiInfo->InputGUISize, (GuiSize{2, 2}));
    EXPECT_EQ(Channel(2).guiInfo->InputGUISize, (GuiSize{3, 3}));
}

}  // namespace
