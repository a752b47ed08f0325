#include "communication_pump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "payload.h"
#include "recording_message_sink.h"
#include "simulated_rig.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the main window: the first unit becomes current, as the first page would.
class FakeWindow : public PumpWindow {
public:
    void updateUnitPages() override {
        ++pageUpdates;
        const bool stillListed = std::find(Global::deviceList.begin(), Global::deviceList.end(),
                                           Global::currentDevice) != Global::deviceList.end();
        if (!Global::currentDevice || !stillListed) {
            Global::currentDevice = Global::deviceList.empty() ? nullptr : Global::deviceList.front();
        }
    }
    void fillPedalEditors(PedalIndex pedal) override { editorFills.push_back(pedal); }
    void repaintPedal(PedalIndex pedal) override { repaints.push_back(pedal); }
    void setFirmwareInfoText(const std::string& text) override { firmwareText = text; }
    void setDataRateText(const std::string& text) override { dataRateText = text; }
    void serveFirmwareBlock(HidDevice&, const Payload&) override { ++blockRequests; }

    int pageUpdates = 0;
    std::vector<PedalIndex> editorFills;
    std::vector<PedalIndex> repaints;
    std::string firmwareText;
    std::string dataRateText;
    int blockRequests = 0;
};

class PumpTest : public SimulatedRig {
protected:
    void SetUp() override {
        SimulatedRig::SetUp();
        Global::reset();
    }
    void TearDown() override {
        HidDevice::stopAllThreads();
        Global::reset();
        SimulatedRig::TearDown();
    }

    // Runs pump passes until the condition holds, as the 10 ms timer would.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 5s) {
        return waitUntil(
            [&] {
                pump.pumpOnce();
                return condition();
            },
            bound);
    }

    bool configured(const HidDevice& dev) { return dev.buildNumber != 0 && window.editorFills.size() >= 3; }

    size_t count(const std::string& text) const {
        return static_cast<size_t>(std::count(messages.texts.begin(), messages.texts.end(), text));
    }

    FakeWindow window;
    RecordingMessageSink messages;
    CommunicationPump pump{*environment.backend, window, messages};
};

TEST_F(PumpTest, FirstPassAddsEveryUnitInOrderAndLoadsItsSettings) {
    auto first = plug();
    auto second = plug();
    Channel brake(1);
    brake.DeadZoneMin = 1234;
    second->setUnitChannel(brake);

    pump.pumpOnce();
    ASSERT_EQ(Global::deviceList.size(), 2u);
    EXPECT_EQ(Global::deviceList[0]->path(), HidEnvironment::simulatedPath(1));
    EXPECT_EQ(Global::deviceList[1]->path(), HidEnvironment::simulatedPath(2));
    EXPECT_TRUE(Global::firstSearch);

    ASSERT_TRUE(pumpUntil([&] {
        return Global::deviceList[1]->brakeChannel.DeadZoneMin == 1234 && window.editorFills.size() == 6;
    }));
    EXPECT_EQ(Global::deviceList[0]->buildNumber, 23);
    EXPECT_EQ(Global::deviceList[1]->serialNumber, 0x1A3u);
    // identity request, then the load request that the identity reply triggers
    ASSERT_TRUE(second->waitForFrames(2, 5s));
    EXPECT_EQ(second->receivedFrames()[0][1], CMD_COMSTART);
    EXPECT_EQ(second->receivedFrames()[1][1], CMD_LOADCONFIG);
    EXPECT_TRUE(messages.texts.empty()) << "no message for a unit with the right build";
    EXPECT_EQ(window.firmwareText, "Version: 23\r\nBuild date: 2019/3/7\r\nSN: 01A2");
}

TEST_F(PumpTest, FailedUnitIsDroppedOthersStillServedAndAPresentUnitComesBack) {
    auto first = plug(1000);
    auto second = plug(1000);
    pump.pumpOnce();
    ASSERT_EQ(Global::deviceList.size(), 2u);
    const auto firstDevice = Global::deviceList[0];
    const auto secondDevice = Global::deviceList[1];
    ASSERT_TRUE(pumpUntil([&] { return secondDevice->buildNumber == 23; }));

    first->disconnect();  // the unit resets but stays plugged in
    ASSERT_TRUE(waitUntil([&] { return firstDevice->hasError.load(); }));
    ASSERT_TRUE(waitUntil([&] { return secondDevice->hasReceived(); }));
    const int32_t before = secondDevice->throttleChannel.ChannelValue;
    ASSERT_TRUE(waitUntil([&] { return secondDevice->hasReceived(); }));
    pump.pumpOnce();

    ASSERT_EQ(Global::deviceList.size(), 2u) << "dropped and found again in the same pass";
    EXPECT_EQ(Global::deviceList[0], secondDevice);
    EXPECT_NE(Global::deviceList[1], firstDevice);
    EXPECT_EQ(Global::deviceList[1]->path(), HidEnvironment::simulatedPath(1))
        << "back as a new entry at the end";
    EXPECT_EQ(Global::currentDevice, secondDevice);
    EXPECT_TRUE(pumpUntil([&] { return secondDevice->throttleChannel.ChannelValue != before; }))
        << "the other unit is still served";
    EXPECT_EQ(first->connectionCount(), 2u);
}

TEST_F(PumpTest, WrongBuildIsReportedAndTheSettingsStillLoad) {
    auto unit = plug();
    unit->setIdentity({22, 2019, 3, 7, 418});
    Channel clutch(0);
    clutch.CalcType = Exponential;
    clutch.Exponent = 40000;
    unit->setUnitChannel(clutch);
    ASSERT_TRUE(pumpUntil([&] {
        return !Global::deviceList.empty() && Global::deviceList[0]->clutchChannel.Exponent == 40000;
    }));
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0],
              "FW Build Number is not correct!!\r\nCurrent FW: 22\r\nRequired Build Num: 23");
}

TEST_F(PumpTest, UserLoadBringsExactlyOneMessageAndTheAutomaticOneNone) {
    plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 3; }));
    EXPECT_EQ(count("Settings successfully loaded from Pedal"), 0u);
    EXPECT_EQ(window.editorFills, (std::vector<PedalIndex>{kClutch, kBrake, kThrottle}));

    pump.requestSettingsFromUnit();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 6; }));
    pump.pumpOnce();
    EXPECT_EQ(count("Settings successfully loaded from Pedal"), 1u);
    EXPECT_FALSE(Global::announceNextLoad);
}

TEST_F(PumpTest, SaveIsAcknowledgedWithItsMessage) {
    auto unit = plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 3; }));
    pump.storeSettingsInUnit();
    ASSERT_TRUE(pumpUntil([&] { return count("Settings successfully saved to Pedal") == 1; }));
}

TEST_F(PumpTest, EditorsAreFilledFromTheUnitWithoutSendingBack) {
    auto unit = plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 3; }));
    EXPECT_FALSE(pump.fillingEditors);
    const size_t framesBefore = unit->receivedFrames().size();
    EXPECT_TRUE(pump.sendChannelConfig(Global::currentDevice->brakeChannel));
    ASSERT_TRUE(unit->waitForFrames(framesBefore + 1, 5s));
    EXPECT_EQ(unit->receivedFrames().back()[1], CMD_SETCONFIG);
    pump.fillingEditors = true;
    EXPECT_FALSE(pump.sendChannelConfig(Global::currentDevice->brakeChannel));
}

TEST_F(PumpTest, NothingIsSentToAUnitBeforeItHasReportedItsSettings) {
    auto unit = plug();
    unit->setBehaviour(SimulatedUnit::Behaviour::Silent);
    pump.pumpOnce();
    ASSERT_NE(Global::currentDevice, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(pump.sendChannelConfig(Global::currentDevice->channel(i)))
            << "the defaults would overwrite the unit";
    }
    unit->setBehaviour(SimulatedUnit::Behaviour::Normal);
    pump.requestSettingsFromUnit();
    ASSERT_TRUE(pumpUntil([&] { return Global::currentDevice->settingsReceived[2]; }));
    EXPECT_TRUE(pump.sendChannelConfig(Global::currentDevice->throttleChannel));
}

TEST_F(PumpTest, ConfigurationReportsAreRoutedByTheirIndexByte) {
    auto unit = plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 3; }));
    auto& dev = *Global::currentDevice;

    Channel odd(0);
    odd.DeadZoneMin = 4321;
    auto report = encodeConfig(odd, CMD_LOADCONFIG);
    report[1] = 7;
    unit->sendRaw(report);
    ASSERT_TRUE(pumpUntil([&] { return dev.clutchChannel.DeadZoneMin == 4321; }));
    EXPECT_EQ(window.editorFills.size(), 3u) << "an unknown index reloads no editor";

    // While no unit is current the channel still updates and a pending load message waits.
    Global::announceNextLoad = true;
    Global::currentDevice.reset();
    Channel throttle(2);
    throttle.DeadZoneMax = 99;
    unit->sendRaw(encodeConfig(throttle, CMD_LOADCONFIG));
    ASSERT_TRUE(waitUntil([&] {
        std::optional<Payload> p;
        while (dev.takeReceived(p)) {
            pump.dispatch(dev, *p);
        }
        return dev.throttleChannel.DeadZoneMax == 99;
    }));
    EXPECT_TRUE(Global::announceNextLoad);
    EXPECT_EQ(window.editorFills.size(), 3u);
}

TEST_F(PumpTest, DataRateCountsValuesReportsOfAllUnits) {
    auto first = plug();
    auto second = plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 6; }));
    pump.updateDataRate();
    Channel c(0);
    for (int i = 0; i < 150; ++i) {
        first->sendRaw(encodeValues({&c, &c, &c}));
    }
    for (int i = 0; i < 100; ++i) {
        second->sendRaw(encodeValues({&c, &c, &c}));
    }
    ASSERT_TRUE(pumpUntil([&] { return pump.valuesReportCount == 250; }));
    pump.updateDataRate();
    EXPECT_EQ(window.dataRateText, "Data per second: 250");
    pump.updateDataRate();
    EXPECT_EQ(window.dataRateText, "Data per second: 0");
}

TEST_F(PumpTest, OnlyTheCurrentUnitsValuesAskForRepaints) {
    auto first = plug();
    auto second = plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 6; }));
    ASSERT_EQ(Global::currentDevice, Global::deviceList[0]);
    window.repaints.clear();

    Channel moved(0);
    moved.ChannelValue = 500;
    Channel still(0);
    second->sendRaw(encodeValues({&moved, &moved, &moved}));
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList[1]->clutchChannel.ChannelValue == 500; }));
    EXPECT_TRUE(window.repaints.empty());

    first->sendRaw(encodeValues({&still, &moved, &still}));
    first->sendRaw(encodeValues({&still, &moved, &still}));  // a second equal report changes nothing more
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList[0]->brakeChannel.ChannelValue == 500; }));
    pump.pumpOnce();
    EXPECT_EQ(window.repaints, std::vector<PedalIndex>{kBrake})
        << "one repaint per pass, for the changed pedal";
}

TEST_F(PumpTest, GarbledAndTruncatedReportsAreIgnoredWithoutTouchingOtherUnits) {
    auto first = plug();
    auto second = plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 6; }));
    const Channel secondClutch = Global::deviceList[1]->clutchChannel;
    const Channel unitClutch = first->unitChannel(kClutch);
    // The identity-coded report below makes the pump ask the unit for its settings. Held back,
    // the answer cannot overwrite what is checked here, however fast the unit is.
    first->holdAnswers();

    first->sendRaw({0x7F, 1, 2, 3});   // unknown code
    first->sendRaw({CMD_LOADCONFIG});  // configuration with no body
    std::vector<uint8_t> tooLong(100, CMD_COMSTART);
    first->sendRaw(tooLong);
    // Values cut after one byte, the rest reading as zero; sent last, so every report before it
    // was dispatched once it shows.
    first->sendRaw({CMD_VALUES, 0x10});
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList[0]->clutchChannel.ChannelValue == 0x10; }));

    EXPECT_EQ(Global::deviceList.size(), 2u);
    EXPECT_FALSE(Global::deviceList[0]->hasError);
    EXPECT_TRUE(Global::deviceList[1]->clutchChannel.sameSettings(secondClutch));
    EXPECT_EQ(Global::deviceList[0]->clutchChannel.CalibMax, 0) << "a bodiless configuration reads as zeros";

    first->releaseAnswers();
    EXPECT_TRUE(pumpUntil([&] { return Global::deviceList[0]->clutchChannel.sameSettings(unitClutch); }))
        << "the unit's answer to the load request brings its settings back";
}

TEST_F(PumpTest, RandomReportsNeverDisturbTheDispatch) {
    auto unit = plug();
    ASSERT_TRUE(pumpUntil([&] { return window.editorFills.size() == 3; }));
    HidDevice& dev = *Global::currentDevice;
    std::mt19937 random(2024);
    // Identity reports are left out: each would send the unit a load request, and thousands of
    // them only test the unit's patience.
    const uint8_t codes[] = {CMD_LOADCONFIG, CMD_SAVECONFIG, CMD_VALUES, CMD_UPDATESTART, 0, 7, 0xFF};
    for (int i = 0; i < 5000; ++i) {
        Payload p;
        for (auto& b : p) {
            b = static_cast<uint8_t>(random());
        }
        p[0] = codes[random() % std::size(codes)];
        pump.dispatch(dev, p);
        ASSERT_FALSE(pump.fillingEditors) << "the guard never stays raised";
    }
    EXPECT_EQ(Global::deviceList.size(), 1u);
    EXPECT_FALSE(dev.hasError);
}

TEST_F(PumpTest, ArrivalNotificationSearchesAgainAndNeverAddsAUnitTwice) {
    environment.backend->addObserver(&pump);
    plug();
    pump.pumpOnce();
    ASSERT_EQ(Global::deviceList.size(), 1u);
    environment.backend->processArrivals();
    pump.requestSettingsFromUnit();
    pump.findNewDevice();  // "Refresh devices" right behind it
    EXPECT_EQ(Global::deviceList.size(), 1u);
    plug();
    environment.backend->processArrivals();
    EXPECT_EQ(Global::deviceList.size(), 2u);
    environment.simulatedBackend->announceArrival();  // an unrelated device
    const int updates = window.pageUpdates;
    environment.backend->processArrivals();
    EXPECT_EQ(Global::deviceList.size(), 2u);
    EXPECT_EQ(window.pageUpdates, updates + 1) << "a search that finds nothing still updates the pages";
}

TEST(FirmwareInfoText, ShowsBuildDateAndSerial) {
    struct Case {
        FirmwareIdentity identity;
        const char* text;
    };
    const Case cases[] = {
        {{418, 23, *ticksFromDate(2019, 3, 7)}, "Version: 23\r\nBuild date: 2019/3/7\r\nSN: 01A2"},
        {{418, 23, 0}, "Version: 23\r\nBuild date: ???\r\nSN: 01A2"},
        {{0x12345, 7, *ticksFromDate(2020, 12, 31)}, "Version: 7\r\nBuild date: 2020/12/31\r\nSN: 12345"},
        {{0, 0, 0}, "Version: 0\r\nBuild date: ???\r\nSN: 0000"},
        {{0xFFFFFFFF, 65535, *ticksFromDate(1, 1, 1)}, "Version: 65535\r\nBuild date: ???\r\nSN: FFFFFFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firmwareInfoText(c.identity), c.text);
    }
}

}  // namespace
