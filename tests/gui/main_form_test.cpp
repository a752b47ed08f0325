#include "main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTabWidget>

#include "editor_spin_box.h"
#include "recording_message_sink.h"
#include "simulated_rig.h"

namespace {

using namespace std::chrono_literals;

class MainFormTest : public SimulatedRig {
protected:
    void SetUp() override {
        SimulatedRig::SetUp();
        Global::reset();
    }
    void TearDown() override {
        form.reset();
        SimulatedRig::TearDown();
    }

    MainForm& start(int units) {
        for (int i = 0; i < units; ++i) {
            plug();
        }
        form = std::make_unique<MainForm>(environment.backend, messages);
        return *form;
    }

    // Pump passes and window events until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 5s) {
        return waitUntil(
            [&] {
                QApplication::processEvents();
                form->pump().pumpOnce();
                return condition();
            },
            bound);
    }

    bool allConfigured() {
        return !Global::deviceList.empty() &&
               std::all_of(environment.simulatedUnits.begin(), environment.simulatedUnits.end(),
                           [](const auto& u) { return u->receivedFrames().size() >= 2; }) &&
               std::all_of(Global::deviceList.begin(), Global::deviceList.end(), [](const auto& d) {
                   return d->buildNumber == 23 &&
                          d->settingsReceived == std::array<bool, 3>{true, true, true};
               });
    }

    HidDevice& deviceOf(const SimulatedUnit& unit) {
        const auto& units = environment.simulatedUnits;
        const auto number = static_cast<size_t>(
            std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.get() == &unit; }) -
            units.begin() + 1);
        for (const auto& dev : Global::deviceList) {
            if (dev->path() == HidEnvironment::simulatedPath(number)) {
                return *dev;
            }
        }
        throw std::runtime_error("the unit is not connected");
    }

    // Sends the unit a marker report (a code it ignores) and waits until it arrives; frames keep
    // their order, so everything sent before it has arrived too. Returns the frame count after it.
    size_t mark(SimulatedUnit& unit) {
        const uint8_t id = ++markers_;
        deviceOf(unit).queueReport(std::vector<uint8_t>{kMarker, id});
        size_t end = 0;
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            form->pump().pumpOnce();
            const auto frames = unit.receivedFrames();
            for (size_t i = frames.size(); i-- > 0;) {
                if (frames[i][1] == kMarker && frames[i][2] == id) {
                    end = i + 1;
                    return true;
                }
            }
            return false;
        })) << "the marker reached the unit";
        return end;
    }

    // What the window sent the unit from frame `from` on, markers left out.
    std::vector<HidFrame> framesSince(SimulatedUnit& unit, size_t from) {
        const size_t end = mark(unit);
        const auto frames = unit.receivedFrames();
        std::vector<HidFrame> sent;
        for (size_t i = from; i + 1 < end; ++i) {
            if (frames[i][1] != kMarker) {
                sent.push_back(frames[i]);
            }
        }
        return sent;
    }

    static constexpr uint8_t kMarker = 0x7E;
    uint8_t markers_ = 0;
    RecordingMessageSink messages;
    std::unique_ptr<MainForm> form;
};

TEST_F(MainFormTest, ShowsTheConnectHintWhileNoUnitIsConnected) {
    MainForm& f = start(0);
    f.pump().pumpOnce();
    EXPECT_TRUE(f.ui.tc_Family->isHidden());
    EXPECT_FALSE(f.ui.connectHint->isHidden());
    EXPECT_EQ(f.ui.connectHint->text(), "Please connect a Quorvane device to computer.");
    EXPECT_EQ(f.windowTitle(), "Quorvane - Tunewell - v2.0");
    EXPECT_EQ(Global::currentDevice, nullptr);
}

TEST_F(MainFormTest, OnePagePerUnitAndTheEditorsFollowTheSelectedPage) {
    MainForm& f = start(2);
    Channel clutch(0);
    clutch.DeadZoneMin = 1250;
    environment.simulatedUnits[1]->setUnitChannel(clutch);
    ASSERT_TRUE(pumpUntil(
        [&] { return allConfigured() && Global::deviceList[1]->clutchChannel.DeadZoneMin == 1250; }));
    ASSERT_EQ(f.ui.tc_Product->count(), 2);
    EXPECT_EQ(f.ui.tc_Product->tabText(0), "Korvix #1");
    EXPECT_EQ(f.ui.tc_Product->tabText(1), "Korvix #2");
    EXPECT_FALSE(f.ui.tc_Family->isHidden());
    EXPECT_EQ(Global::currentDevice, Global::deviceList[0]);
    EXPECT_DOUBLE_EQ(f.ui.nud_Clutch_startdead->value(), 0.0);

    f.ui.tc_Product->setCurrentIndex(1);
    EXPECT_EQ(Global::currentDevice, Global::deviceList[1]);
    EXPECT_DOUBLE_EQ(f.ui.nud_Clutch_startdead->value(), 12.5);
    EXPECT_EQ(f.ui.gb_Clutch->parentWidget(), f.ui.tc_Product->widget(1));
}

TEST_F(MainFormTest, SwitchingPagesSendsEachUnitOnlyTheValuesItHad) {
    MainForm& f = start(2);
    for (int u = 0; u < 2; ++u) {
        Channel brake(1);
        brake.CalcType = MultiPoint;
        brake.MultiPointArray = {53, 7, 300 + u, 400, 555, 600, 700, 800, 999};
        brake.DeadZoneMin = 53;
        brake.DeadZoneMax = 7 + u;
        brake.BrakeOutputLimit = 507;
        brake.Exponent = 32800 + u;
        environment.simulatedUnits[u]->setUnitChannel(brake);
    }
    ASSERT_TRUE(pumpUntil([&] {
        return allConfigured() && Global::deviceList[0]->brakeChannel.MultiPointArray[2] == 300 &&
               Global::deviceList[1]->brakeChannel.MultiPointArray[2] == 301;
    }));
    for (int round = 0; round < 3; ++round) {
        f.ui.tc_Product->setCurrentIndex(1);
        f.ui.tc_Product->setCurrentIndex(0);
    }
    for (int u = 0; u < 2; ++u) {
        SCOPED_TRACE(u);
        const auto frames = framesSince(*environment.simulatedUnits[u], 0);
        for (const HidFrame& frame : frames) {
            if (frame[1] != CMD_SETCONFIG) {
                continue;
            }
            Channel sent(frame[2]);
            Payload payload;
            std::copy(frame.begin() + 1, frame.end(), payload.begin());
            Channel had = environment.simulatedUnits[u]->unitChannel(frame[2]);
            decodeConfig(sent, payload);
            EXPECT_EQ(sent.DeadZoneMin, had.DeadZoneMin);
            EXPECT_EQ(sent.DeadZoneMax, had.DeadZoneMax);
            EXPECT_EQ(sent.BrakeOutputLimit, had.BrakeOutputLimit);
        }
        const Channel after = environment.simulatedUnits[u]->unitChannel(1);
        EXPECT_EQ(after.Exponent, 32800 + u);
        EXPECT_EQ(after.MultiPointArray[2], 300 + u);
        EXPECT_EQ(after.DeadZoneMax, 7 + u);
        EXPECT_EQ(after.CalcType, MultiPoint);
    }
}

TEST_F(MainFormTest, LoadingFromTheUnitFillsTheEditorsWithoutSendingBack) {
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    Channel throttle(2);
    throttle.CalcType = OnePoint;
    throttle.OnePointValue = 507;
    throttle.DeadZoneMin = 4321;
    unit.setUnitChannel(throttle);
    const size_t before = mark(unit);
    f.ui.bt_LoadPedal->click();
    ASSERT_TRUE(pumpUntil([&] { return f.ui.rb_Throttle_OnePoint->isChecked(); }));
    const auto after = framesSince(unit, before);
    ASSERT_EQ(after.size(), 1u) << "only the load request itself";
    EXPECT_EQ(after[0][1], CMD_LOADCONFIG);
    EXPECT_DOUBLE_EQ(f.ui.nud_Throttle_OPvalue->value(), 0.7);
    EXPECT_DOUBLE_EQ(f.ui.nud_Throttle_startdead->value(), 43.21);
    EXPECT_EQ(
        std::count(messages.texts.begin(), messages.texts.end(), "Settings successfully loaded from Pedal"),
        1);
}

Payload payloadOf(const HidFrame& frame) {
    Payload p;
    std::copy(frame.begin() + 1, frame.end(), p.begin());
    return p;
}

struct EditCase {
    const char* name;
    std::function<void(MainForm&)> edit;
    int channel;
    std::function<void(Channel&)> change;
};

TEST_F(MainFormTest, EveryEditorWritesItsFieldAndSendsTheChannel) {
    const EditCase cases[] = {
        {"start dead zone 0.53", [](MainForm& f) { f.ui.nud_Clutch_startdead->setValue(0.53); }, 0,
         [](Channel& c) { c.DeadZoneMin = 53; }},
        {"start dead zone drops the third decimal",
         [](MainForm& f) { f.ui.nud_Throttle_startdead->setValue(12.345); }, 2,
         [](Channel& c) { c.DeadZoneMin = 1234; }},
        {"start dead zone beyond 100 is clamped",
         [](MainForm& f) { f.ui.nud_Clutch_startdead->setValue(150); }, 0,
         [](Channel& c) { c.DeadZoneMin = 10000; }},
        {"clutch end dead zone 80", [](MainForm& f) { f.ui.nud_Clutch_enddead->setValue(80); }, 0,
         [](Channel& c) { c.DeadZoneMax = 8000; }},
        {"maximum brake force 80", [](MainForm& f) { f.ui.nud_Break_enddead->setValue(80); }, 1,
         [](Channel& c) { c.DeadZoneMax = 2000; }},
        {"output limit 50.7", [](MainForm& f) { f.ui.nud_Break_outputlimit->setValue(50.7); }, 1,
         [](Channel& c) { c.BrakeOutputLimit = 507; }},
        {"output limit beyond the range is clamped",
         [](MainForm& f) { f.ui.nud_Break_outputlimit->setValue(250); }, 1,
         [](Channel& c) { c.BrakeOutputLimit = 1000; }},
        {"exponential curve", [](MainForm& f) { f.ui.rb_Clutch_Exponential->setChecked(true); }, 0,
         [](Channel& c) { c.CalcType = Exponential; }},
        {"exponent -10.0", [](MainForm& f) { f.ui.nup_Clutch_ExpValue->setValue(-10); }, 0,
         [](Channel& c) { c.Exponent = 22767; }},
        {"exponent below -32 is clamped", [](MainForm& f) { f.ui.nup_Clutch_ExpValue->setValue(-40); }, 0,
         [](Channel& c) { c.Exponent = 767; }},
        {"one-point output 0.7", [](MainForm& f) { f.ui.nud_Break_OPvalue->setValue(0.7); }, 1,
         [](Channel& c) { c.OnePointValue = 507; }},
        {"one-point input -12.3", [](MainForm& f) { f.ui.nud_Throttle_OPoffset->setValue(-12.3); }, 2,
         [](Channel& c) { c.OnePointOffset = 377; }},
        {"multi-point curve", [](MainForm& f) { f.ui.rb_Throttle_MultiPoint->setChecked(true); }, 2,
         [](Channel& c) { c.CalcType = MultiPoint; }},
        {"multi-point index 5 shows the fifth point",
         [](MainForm& f) { f.ui.nud_Throttle_MPindex->setValue(5); }, 2, [](Channel& c) { c.selected = 4; }},
        {"multi-point value 55.5", [](MainForm& f) { f.ui.nud_Throttle_MPvalue->setValue(55.5); }, 2,
         [](Channel& c) { c.MultiPointArray[4] = 555; }},
        {"rest position", [](MainForm& f) { f.ui.bt_Break_RestHit->click(); }, 1,
         [](Channel& c) { c.CalibMin = c.ChannelValue; }},
    };
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    HidDevice& dev = *Global::currentDevice;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Channel expected = dev.channel(c.channel);
        c.change(expected);
        const size_t before = mark(unit);
        c.edit(f);
        EXPECT_TRUE(dev.channel(c.channel).sameSettings(expected));
        EXPECT_EQ(dev.channel(c.channel).selected, expected.selected);
        const auto sent = framesSince(unit, before);
        ASSERT_FALSE(sent.empty()) << "the edit reaches the unit";
        EXPECT_EQ(sent.back()[1], CMD_SETCONFIG);
        std::vector<uint8_t> bytes(sent.back().begin() + 1, sent.back().begin() + 1 + kConfigPayloadSize);
        EXPECT_EQ(bytes, encodeConfig(expected));
    }
    EXPECT_DOUBLE_EQ(f.ui.nud_Throttle_MPvalue->value(), 55.5);
}

// Showing a field in its box writes it back through the box's handler: over every value of every
// field's range, what comes back must be what was shown.
TEST_F(MainFormTest, EveryFieldValueSurvivesBeingShownInItsBox) {
    struct Field {
        const char* name;
        int pedal;
        int32_t first, last;
        std::function<int32_t&(Channel&)> field;
    };
    const Field fields[] = {
        {"start dead zone", 0, 0, 10000, [](Channel& c) -> int32_t& { return c.DeadZoneMin; }},
        {"end dead zone", 2, 0, 10000, [](Channel& c) -> int32_t& { return c.DeadZoneMax; }},
        {"maximum brake force", 1, 0, 10000, [](Channel& c) -> int32_t& { return c.DeadZoneMax; }},
        {"output limit", 1, 0, 1000, [](Channel& c) -> int32_t& { return c.BrakeOutputLimit; }},
        {"exponent", 0, 767, 64767, [](Channel& c) -> int32_t& { return c.Exponent; }},
        {"one-point output", 1, 10, 990, [](Channel& c) -> int32_t& { return c.OnePointValue; }},
        {"one-point input", 2, 10, 990, [](Channel& c) -> int32_t& { return c.OnePointOffset; }},
        {"first multi-point", 0, 0, 1000, [](Channel& c) -> int32_t& { return c.MultiPointArray[0]; }},
    };
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    HidDevice& dev = *Global::currentDevice;
    for (const auto& field : fields) {
        SCOPED_TRACE(field.name);
        Channel& channel = dev.channel(field.pedal);
        int failures = 0;
        for (int32_t value = field.first; value <= field.last && failures < 5; ++value) {
            field.field(channel) = value;
            f.fillPedalEditors(static_cast<PedalIndex>(field.pedal));
            if (field.field(channel) != value) {
                ADD_FAILURE() << value << " came back as " << field.field(channel);
                ++failures;
            }
        }
    }
}

TEST_F(MainFormTest, LoadingASettingsFileAppliesAndSendsItsValues) {
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    HidDevice& dev = *Global::currentDevice;
    dev.brakeChannel.CalcType = OnePoint;
    dev.brakeChannel.OnePointValue = 507;
    dev.clutchChannel.DeadZoneMin = 53;
    const QString path = QDir::temp().filePath(QStringLiteral("tunewell-main-form-test.xml"));
    f.saveSettingsFile(path);
    dev.brakeChannel.resetDefaults();
    dev.clutchChannel.resetDefaults();
    f.fillClutchEditors();
    f.fillBrakeEditors();

    f.askLoadFilter = [] { return std::optional<LoadSelection>(LoadSelection{}); };
    const size_t before = mark(unit);
    EXPECT_EQ(f.loadSettingsFile(path), 0);
    QFile::remove(path);
    EXPECT_EQ(dev.brakeChannel.OnePointValue, 507);
    EXPECT_EQ(dev.clutchChannel.DeadZoneMin, 53);
    EXPECT_TRUE(f.ui.rb_Break_OnePoint->isChecked());
    EXPECT_DOUBLE_EQ(f.ui.nud_Break_OPvalue->value(), 0.7);
    const auto sent = framesSince(unit, before);
    ASSERT_GE(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sent[static_cast<size_t>(i)][2], i) << "clutch, brake, throttle in that order";
    }
    EXPECT_EQ(unit.unitChannel(1).OnePointValue, 507);
}

TEST_F(MainFormTest, HotkeyStepsAreClampedAndAStepAtTheEndFiresNothing) {
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    f.ui.nud_Break_outputlimit->setValue(99.5);
    ASSERT_EQ(Global::currentDevice->brakeChannel.BrakeOutputLimit, 995);
    size_t before = mark(unit);
    stepClamped(f.ui.nud_Break_outputlimit, 1);
    EXPECT_DOUBLE_EQ(f.ui.nud_Break_outputlimit->value(), 100.0);
    EXPECT_EQ(Global::currentDevice->brakeChannel.BrakeOutputLimit, 1000);
    EXPECT_EQ(framesSince(unit, before).size(), 1u);
    before = mark(unit);
    stepClamped(f.ui.nud_Break_outputlimit, 1);
    EXPECT_TRUE(framesSince(unit, before).empty());
    stepClamped(f.ui.nup_Clutch_ExpValue, -0.1);
    EXPECT_EQ(Global::currentDevice->clutchChannel.Exponent, 32667);
}

TEST_F(MainFormTest, ResetToDefaultSendsTheDefaultsAndShowsThem) {
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    Channel brake(1);
    brake.CalcType = OnePoint;
    brake.DeadZoneMax = 2500;
    brake.CalibMin = 1000;
    unit.setUnitChannel(brake);
    ASSERT_TRUE(
        pumpUntil([&] { return allConfigured() && Global::currentDevice->brakeChannel.CalibMin == 1000; }));
    const size_t before = mark(unit);
    f.ui.bt_ResetDefault->click();
    const auto sent = framesSince(unit, before);
    ASSERT_GE(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        Channel sentChannel(i);
        decodeConfig(sentChannel, payloadOf(sent[static_cast<size_t>(i)]));
        EXPECT_EQ(sent[static_cast<size_t>(i)][2], i) << "clutch, brake, throttle in that order";
        EXPECT_TRUE(sentChannel.sameSettings(Channel(i)));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(unit.unitChannel(i).sameSettings(Channel(i)));
    }
    EXPECT_DOUBLE_EQ(f.ui.nud_Break_enddead->value(), 100.0);
    EXPECT_DOUBLE_EQ(f.ui.nud_Break_outputlimit->value(), 100.0);
    EXPECT_TRUE(f.ui.rb_Break_Linear->isChecked());
    EXPECT_DOUBLE_EQ(f.ui.nud_Break_MPvalue->value(), 10.0);
    EXPECT_DOUBLE_EQ(f.ui.nud_Break_MPindex->value(), 1.0);
}

TEST_F(MainFormTest, UnpluggingTheCurrentUnitRemovesItsPageAndShowsAnother) {
    MainForm& f = start(2);
    Channel clutch(0);
    clutch.DeadZoneMin = 2000;
    environment.simulatedUnits[1]->setUnitChannel(clutch);
    ASSERT_TRUE(pumpUntil(
        [&] { return allConfigured() && Global::deviceList[1]->clutchChannel.DeadZoneMin == 2000; }));
    ASSERT_EQ(Global::currentDevice, Global::deviceList[0]);
    const auto remaining = Global::deviceList[1];

    environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(1));
    environment.simulatedUnits[0]->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList.size() == 1; }));
    EXPECT_EQ(f.ui.tc_Product->count(), 1);
    EXPECT_EQ(f.ui.tc_Product->tabText(0), "Korvix #2");
    EXPECT_EQ(Global::currentDevice, remaining);
    EXPECT_DOUBLE_EQ(f.ui.nud_Clutch_startdead->value(), 20.0) << "the editors show the unit now current";

    environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(2));
    environment.simulatedUnits[1]->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList.empty(); }));
    EXPECT_EQ(f.ui.tc_Product->count(), 0);
    EXPECT_TRUE(f.ui.tc_Family->isHidden());
    EXPECT_EQ(Global::currentDevice, nullptr);
    EXPECT_EQ(Global::oldPageIndex, -1);

    environment.plugSimulatedUnit(0);
    environment.backend->processArrivals();
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList.size() == 1; }));
    EXPECT_EQ(f.ui.tc_Product->tabText(0), "Korvix #3") << "page numbers keep counting";
}

TEST_F(MainFormTest, ClosingStopsEveryUnitWithItsStopReport) {
    start(2);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    form.reset();
    for (const auto& unit : environment.simulatedUnits) {
        EXPECT_TRUE(waitUntil([&] { return unit->stopFrameReceived(); }));
    }
}

TEST_F(MainFormTest, TheWindowServesArrivingAndLeavingUnitsByItself) {
    // No pass is run by hand here: the window's own first pass, arrival notifications and the
    // units' I/O threads drive the pump.
    MainForm& f = start(0);
    auto eventsUntil = [&](const std::function<bool()>& condition) {
        return waitUntil(
            [&] {
                QApplication::processEvents();
                return condition();
            },
            10s);
    };
    ASSERT_TRUE(eventsUntil([] { return Global::firstSearch; })) << "the first pass searched for units";

    auto unit = plug(1000);  // the backend announces it
    ASSERT_TRUE(eventsUntil([&] { return allConfigured(); })) << "found, identified and loaded";
    ASSERT_TRUE(eventsUntil([&] {
        const QString rate = f.ui.dataRateLabel->text();
        return rate.startsWith("Data per second: ") && rate != "Data per second: 0";
    })) << "its values reports are counted";

    environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(1));
    unit->disconnect();
    ASSERT_TRUE(eventsUntil([] { return Global::deviceList.empty(); })) << "the failed unit is dropped";
    EXPECT_TRUE(f.ui.tc_Family->isHidden());
    EXPECT_TRUE(eventsUntil([&] { return f.ui.dataRateLabel->text() == "Data per second: 0"; }))
        << "with no unit the rate still reads 0";
}

}  // namespace
