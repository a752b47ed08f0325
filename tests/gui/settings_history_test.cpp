/*
 * Exercises the settings window's undo and redo history against simulated units, checking that
 * each edit, undo and redo sends the unit configuration reports for exactly the pedals whose
 * settings changed. The fixture triggers the window's actions by object name and takes snapshots
 * of the current device's three channels. One helper reduces captured HID frames to the last
 * configuration report per channel. Another computes the reports expected from two snapshots, so
 * the two maps compare directly. Further tests cover how typing and hotkey steps group into
 * history steps, histories kept per unit, the bold save-to-unit marker, the close prompt and
 * closing without asking.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>

#include "close_prompt.h"
#include "editor_spin_box.h"
#include "main_form_rig.h"

namespace {

using ConfigReports = std::map<int, std::vector<uint8_t>>;  // by channel, the last one sent

// Only frames whose byte 1 is CMD_SETCONFIG count, with byte 2 taken as the channel. A later frame
// for the same channel overwrites an earlier one, so the map holds the last report per channel.
// The slice kept starts at byte 1 and is kConfigPayloadSize bytes long; this is what the tests
// compare with encodeConfig's output.
ConfigReports configReports(const std::vector<HidFrame>& frames) {
    ConfigReports reports;
    for (const HidFrame& frame : frames) {
        if (frame[1] == CMD_SETCONFIG) {
            reports[frame[2]] =
                std::vector<uint8_t>(frame.begin() + 1, frame.begin() + 1 + kConfigPayloadSize);
        }
    }
    return reports;
}

// The reports of the pedals whose settings differ between the two.
ConfigReports changedReports(const std::array<Channel, 3>& from, const std::array<Channel, 3>& to) {
    ConfigReports reports;
    for (const Channel& pedal : to) {
        // Each pedal in to is matched with the entry of from at its own index, so both arrays must
        // be ordered by channel index; at() throws rather than reading past the end if an index
        // exceeds 2.
        if (!pedal.sameSettings(from.at(static_cast<size_t>(pedal.index())))) {
            reports[pedal.index()] = encodeConfig(pedal);
        }
    }
    return reports;
}

class SettingsHistoryTest : public MainFormTest {
protected:
    // An ASSERT inside a void helper returns only from the helper, so a missing action fails the
    // test but the caller's next lines still run.
    void trigger(const char* action) {
        QAction* found = form->findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(found, nullptr) << action;
        found->trigger();
    }

    // The order clutch, brake, throttle is channel index 0, 1, 2, which changedReports and holds
    // rely on when they look channels up by index.
    static std::array<Channel, 3> settingsNow() {
        const HidDevice& dev = *Global::currentDevice;
        return {dev.clutchChannel, dev.brakeChannel, dev.throttleChannel};
    }

    // Checks the device itself rather than the reports: true only if the device's channel at every
    // snapshot's index has the snapshot's settings.
    static bool holds(const std::array<Channel, 3>& settings) {
        return std::all_of(settings.begin(), settings.end(), [](const Channel& c) {
            return Global::currentDevice->channel(c.index()).sameSettings(c);
        });
    }
};

struct UndoCase {
    const char* name;
    std::function<void(MainForm&)> edit;
};

// Each case edits through a different path and is then undone and redone in turn. The edit must
// send a report for every pedal it changed. Undo must send exactly the reports that restore the
// earlier settings, and redo exactly those the edit sent.
TEST_F(SettingsHistoryTest, EveryEditIsUndoneAndRedoneWithTheReportsAnEditSends) {
    const QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("settings.xml"));
    const UndoCase cases[] = {
        {"calibration button", [](MainForm& f) { f.ui.brakeRestButton->click(); }},
        {"editor", [](MainForm& f) { f.ui.brakeOutputLimit->setValue(50.7); }},
        {"curve button", [](MainForm& f) { f.ui.clutchExponentialButton->setChecked(true); }},
        {"hotkey step",
         [](MainForm& f) {
             // The step size is set before stepping, so the single Increase is a hotkey change of
             // that size on the throttle.
             f.adjustableParameters().setStep(EXP_THRL, 100);
             f.adjustableParameters().step(EXP_THRL, AdjustmentReason::Increase);
         }},
        {"file load", [file](MainForm& f) { f.loadSettingsFile(file); }},
        {"reset to default", [](MainForm& f) { f.ui.resetButton->click(); }},
    };
    // The unit's brake gets CalibMin 1000 before the window reads it; the wait holds until the
    // current device shows that value as well as every unit being configured.
    MainForm& f = start(1);
    // The switch sound is silenced, and the load filter is answered with a default LoadSelection,
    // so the hotkey and file load cases open no dialog or sound.
    f.playSwitchSound = [] {};
    f.askLoadFilter = [] { return std::optional<LoadSelection>(LoadSelection{}); };
    auto& unit = *environment.simulatedUnits[0];
    Channel brake(1);
    brake.CalibMin = 1000;
    unit.setUnitChannel(brake);
    ASSERT_TRUE(
        pumpUntil([&] { return allConfigured() && Global::currentDevice->brakeChannel.CalibMin == 1000; }));
    HidDevice& dev = *Global::currentDevice;
    const Channel throttle = dev.throttleChannel;
    // The file saved here differs from the device only in the throttle's one-point curve
    // (OnePointValue 507). The throttle is then put back and its editors refilled, so the file
    // load case has a real change to apply.
    dev.throttleChannel.CalcType = OnePoint;
    dev.throttleChannel.OnePointValue = 507;
    f.saveSettingsFile(file);
    dev.throttleChannel = throttle;
    f.fillThrottleEditors();

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = settingsNow();
        // mark records where the unit's received frames stand, so framesSince returns only the
        // frames sent after it.
        size_t from = mark(unit);
        c.edit(f);
        const ConfigReports edit = configReports(framesSince(unit, from));
        ASSERT_FALSE(edit.empty()) << "the edit reaches the unit";
        const auto after = settingsNow();
        const ConfigReports changed = changedReports(before, after);
        ASSERT_FALSE(changed.empty());
        // An edit may send channels it did not change; only the changed ones must match here,
        // while undo and redo below must match exactly.
        for (const auto& [channel, report] : changed) {
            EXPECT_EQ(edit.at(channel), report) << "the edit sent each pedal it changed";
        }

        from = mark(unit);
        trigger("undoAction");
        // Swapping the snapshots gives undo's expected reports: the same pedals, encoded with
        // their earlier settings.
        EXPECT_EQ(configReports(framesSince(unit, from)), changedReports(after, before));
        EXPECT_TRUE(holds(before));

        from = mark(unit);
        trigger("redoAction");
        EXPECT_EQ(configReports(framesSince(unit, from)), changed) << "what the edit sent";
        EXPECT_TRUE(holds(after));
    }
}

// Three setValue calls on one box merge into a single history step, while the hotkey step after
// them is a step of its own. The step takes 50.7 to 49.7; two undos then go back to 50.7 and to
// the starting 100.
TEST_F(SettingsHistoryTest, TypingIntoOneBoxIsOneStepAndAHotkeyStepIsItsOwn) {
    MainForm& f = start(1);
    f.playSwitchSound = [] {};
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const auto before = settingsNow();
    for (double typed : {5.0, 50.0, 50.7}) {
        f.ui.brakeOutputLimit->setValue(typed);
    }
    const auto typed = settingsNow();
    f.adjustableParameters().setStep(BRAKEOUTLIMIT, 100);
    f.adjustableParameters().step(BRAKEOUTLIMIT, AdjustmentReason::Decrease);
    EXPECT_DOUBLE_EQ(f.ui.brakeOutputLimit->value(), 49.7);

    trigger("undoAction");
    EXPECT_TRUE(holds(typed));
    EXPECT_DOUBLE_EQ(f.ui.brakeOutputLimit->value(), 50.7);
    trigger("undoAction");
    EXPECT_TRUE(holds(before));
    EXPECT_DOUBLE_EQ(f.ui.brakeOutputLimit->value(), 100.0);
    (void)mark(unit);
    // The raw 1000 in the unit goes with the 100.0 the editor shows after the second undo.
    EXPECT_EQ(unit.unitChannel(1).BrakeOutputLimit, 1000) << "the unit has the restored value";
}

TEST_F(SettingsHistoryTest, CtrlZAndCtrlShiftZInAFieldUndoAndRedoTheUnitsStep) {
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    f.show();
    f.activateWindow();
    // The key clicks reach the window's history only once the window is active and the spin box
    // has focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.ui.clutchStartDeadZone->setFocus();
    f.ui.clutchStartDeadZone->setValue(12.5);
    QTest::keyClick(f.ui.clutchStartDeadZone, Qt::Key_Z, Qt::ControlModifier);
    // The device keeps the dead zone in hundredths: 12.5 in the box is 1250, and undo brings it
    // back to 0.
    EXPECT_EQ(Global::currentDevice->clutchChannel.DeadZoneMin, 0);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 0.0);
    QTest::keyClick(f.ui.clutchStartDeadZone, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Global::currentDevice->clutchChannel.DeadZoneMin, 1250);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 12.5);
}

// On the second unit the clutch box is set twice, which makes one step, and the throttle box once;
// two undos therefore empty that unit's history without sending the first unit anything.
TEST_F(SettingsHistoryTest, EachUnitUndoesOnlyItsOwnEdits) {
    MainForm& f = start(2);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    auto& first = *environment.simulatedUnits[0];
    auto& second = *environment.simulatedUnits[1];
    f.ui.clutchStartDeadZone->setValue(12.5);
    f.ui.unitTabs->setCurrentIndex(1);
    f.ui.clutchStartDeadZone->setValue(33.0);
    f.ui.clutchStartDeadZone->setValue(0.0);  // the same box: still one step
    f.ui.throttleEndDeadZone->setValue(90.0);

    size_t fromFirst = mark(first);
    trigger("undoAction");
    trigger("undoAction");
    EXPECT_TRUE(framesSince(first, fromFirst).empty()) << "the other unit is left alone";
    (void)mark(second);
    EXPECT_EQ(second.unitChannel(0).DeadZoneMin, 0);
    EXPECT_EQ(second.unitChannel(2).DeadZoneMax, 0);
    // With the current unit's history empty the undo action is disabled, even though the first
    // unit still has a step.
    EXPECT_EQ(f.findChild<QAction*>(QStringLiteral("undoAction"))->isEnabled(), false);

    f.ui.unitTabs->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 12.5);
    fromFirst = mark(first);
    trigger("undoAction");
    const ConfigReports sent = configReports(framesSince(first, fromFirst));
    ASSERT_EQ(sent.size(), 1u);
    // Undoing the first unit's only edit sends a single report, equal to the encoding of a default
    // clutch Channel(0).
    EXPECT_EQ(sent.begin()->second, encodeConfig(Channel(0)));
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 0.0);
}

// A bold save-to-unit button marks settings that differ from what the unit stored. Undo back to
// the stored settings clears the mark and redo sets it. After a click the mark clears only once
// the unit acknowledges, hence the pump.
TEST_F(SettingsHistoryTest, SaveToPedalIsMarkedWhileTheUnitHasNotStoredTheSettings) {
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    EXPECT_FALSE(f.ui.saveToUnitButton->font().bold());
    f.ui.clutchEndDeadZone->setValue(80.0);
    EXPECT_TRUE(f.ui.saveToUnitButton->font().bold());
    trigger("undoAction");
    EXPECT_FALSE(f.ui.saveToUnitButton->font().bold()) << "back to what the unit stored";
    trigger("redoAction");
    EXPECT_TRUE(f.ui.saveToUnitButton->font().bold());
    f.ui.saveToUnitButton->click();
    EXPECT_TRUE(pumpUntil([&] { return !f.ui.saveToUnitButton->font().bold(); }))
        << "the unit acknowledged the store";
}

struct CloseCase {
    const char* name;
    bool edited;
    ClosePrompt::Choice choice;
    bool asked;
    bool closed;
    bool stored;
};

TEST_F(SettingsHistoryTest, ClosingWithUnstoredSettingsAsksWhatBecomesOfThem) {
    // In this order on one unit: what one case leaves unstored, the next finds.
    const CloseCase cases[] = {
        {"nothing unstored", false, ClosePrompt::Choice::Stay, false, true, false},
        {"stay", true, ClosePrompt::Choice::Stay, true, false, false},
        {"leave", true, ClosePrompt::Choice::Leave, true, true, false},
        {"store", true, ClosePrompt::Choice::Store, true, true, true},
    };
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    // Each edited case sets force and then increments it, so every case's edit is a change from
    // what the previous case left.
    double force = 75.0;
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.edited) {
            f.ui.brakeMaxForce->setValue(force++);
        }
        int asked = 0;
        // askOnClose is replaced to count how often the window asks and to answer with the case's
        // choice.
        f.askOnClose = [&] {
            ++asked;
            return c.choice;
        };
        f.show();
        const size_t from = mark(unit);
        // close() returns whether the window closed; Stay keeps it open, so the next case finds it
        // visible with the edit still unstored.
        EXPECT_EQ(f.close(), c.closed);
        EXPECT_EQ(f.isVisible(), !c.closed);
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        const auto sent = framesSince(unit, from);
        // Only the store choice may send a CMD_SAVECONFIG frame, and only one.
        EXPECT_EQ(
            std::count_if(sent.begin(), sent.end(), [](const HidFrame& h) { return h[1] == CMD_SAVECONFIG; }),
            c.stored ? 1 : 0);
    }
    // The last case stored, so once the unit acknowledges, the bold mark is gone.
    EXPECT_TRUE(pumpUntil([&] { return !f.ui.saveToUnitButton->font().bold(); })) << "the unit stored them";
    EXPECT_TRUE(messages.texts.empty()) << "a store on closing is confirmed quietly";
}

// A signal or the session's end closes with nobody to answer: the edits stay in the unit.
TEST_F(SettingsHistoryTest, ASignalClosesWithoutAskingAndStoresNothing) {
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    f.ui.brakeMaxForce->setValue(75.0);
    int asked = 0;
    f.askOnClose = [&] {
        ++asked;
        return ClosePrompt::Choice::Stay;
    };
    f.show();
    const size_t from = mark(unit);
    // closeUnasked does not call askOnClose; the edit is neither asked about nor stored.
    f.closeUnasked();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(asked, 0);
    const auto sent = framesSince(unit, from);
    EXPECT_EQ(
        std::count_if(sent.begin(), sent.end(), [](const HidFrame& h) { return h[1] == CMD_SAVECONFIG; }), 0);
}

// ask runs the prompt modally; the zero-delay timer fires inside its loop and clicks the named
// button, or rejects as Escape does. The ASSERT in the lambda can end only the lambda, so ask
// would then keep waiting.
TEST(ClosePromptTest, EachButtonGivesItsChoiceAndEscapeStays) {
    const std::pair<const char*, ClosePrompt::Choice> cases[] = {
        {"storeButton", ClosePrompt::Choice::Store},
        {"leaveButton", ClosePrompt::Choice::Leave},
        {"stayButton", ClosePrompt::Choice::Stay},
        {nullptr, ClosePrompt::Choice::Stay},
    };
    for (const auto& [button, choice] : cases) {
        SCOPED_TRACE(button ? button : "escape");
        // The binding is copied into its own capture because structured bindings cannot be
        // captured directly by a C++17 lambda.
        QTimer::singleShot(0, [button = button] {
            auto* prompt = qobject_cast<ClosePrompt*>(QApplication::activeModalWidget());
            ASSERT_NE(prompt, nullptr) << "the prompt is open";
            if (button) {
                prompt->findChild<QPushButton*>(QString::fromLatin1(button))->click();
            } else {
                prompt->reject();
            }
        });
        EXPECT_EQ(ClosePrompt::ask(nullptr), choice);
    }
}

}  // namespace
