/*
 * Checks the window's answers to list, get, apply and activate requests by calling
 * RemoteServer::answer with a WindowRemote on the fixture's window, without a socket. Helpers give
 * the bytes the window's own save writes. They also build a settings file that differs from the
 * unit in the brake curve and clutch start dead zone while leaving the device unchanged. Apply
 * must switch the editors to the target unit, send only the new values and store when asked.
 * Refused requests must change nothing and explain why in the answer, never in a message box.
 */
#include "window_remote.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include "editor_spin_box.h"
#include "main_form_rig.h"
#include "remote_server.h"
#include "settings_file.h"

namespace {

// The window's answers to requests on its local socket, asked without the socket.
class WindowRemoteTest : public MainFormTest {
protected:
    // A WindowRemote is built on *form for each request, so form must already exist from start.
    RemoteAnswer ask(const QJsonObject& request) {
        WindowRemote remote(*form);
        return RemoteServer::answer(remote, request);
    }

    // What "Save settings to file" writes for the current unit.
    QByteArray savedByTheWindow() {
        // The same file is overwritten on each call; an unreadable file gives an empty array,
        // which then fails the comparisons.
        const QString path = folder_.filePath(QStringLiteral("saved.xml"));
        form->saveSettingsFile(path);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A settings file made by the window from the current unit with the brake on a one-point
    // curve (output 0.7) and a clutch start dead zone of 0.53; the unit itself keeps its own.
    QByteArray changedSettingsFile() {
        // The device's channels are changed only for the save and copied back after it; 53 in
        // hundredths shows as 0.53 in the clutch box.
        HidDevice& dev = *Global::currentDevice;
        const Channel brake = dev.brakeChannel;
        const Channel clutch = dev.clutchChannel;
        dev.brakeChannel.CalcType = OnePoint;
        dev.brakeChannel.OnePointValue = 507;
        dev.clutchChannel.DeadZoneMin = 53;
        const QByteArray file = savedByTheWindow();
        dev.brakeChannel = brake;
        dev.clutchChannel = clutch;
        return file;
    }

    // An empty serial names no unit, which is accepted only while one unit is connected.
    static ApplyRequest applying(const QByteArray& settings, const QString& serial = {}) {
        ApplyRequest request;
        request.serial = serial;
        request.settings = settings;
        return request;
    }

    QTemporaryDir folder_;
};

TEST_F(WindowRemoteTest, ListGivesEveryUnitAsTheFirmwareInformationShowsIt) {
    MainForm& f = start(2);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const auto units = RemoteAnswers::units(ask(RemoteRequests::list()));
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 2u);
    // Units are numbered from 1 in the order listed.
    EXPECT_EQ((*units)[0].index, 1);
    EXPECT_EQ((*units)[0].serial, "01A2");
    EXPECT_EQ((*units)[1].index, 2);
    EXPECT_EQ((*units)[1].serial, "01A3");
    EXPECT_EQ((*units)[0].firmwareVersion, 23);
    EXPECT_EQ((*units)[0].buildDate, "2019/3/7");
    EXPECT_TRUE(f.ui.firmwareInfo->text().contains("Build date: 2019/3/7"));
}

TEST_F(WindowRemoteTest, GetGivesTheBytesSaveSettingsToFileWrites) {
    start(2);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    Global::deviceList[1]->throttleChannel.DeadZoneMax = 1234;
    // Selecting the second unit makes it current, so savedByTheWindow saves the same unit the
    // request names.
    form->selectUnit(Global::deviceList[1]);
    // The lowercase "1a3" is asked for and must pick the unit listed as 01A3.
    const auto got = RemoteAnswers::settings(ask(RemoteRequests::get(QStringLiteral("1a3"))));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, savedByTheWindow());
    EXPECT_TRUE(got->contains("<DeadZoneMax>1234</DeadZoneMax>"));
}

TEST_F(WindowRemoteTest, ApplyShowsTheSettingsAndSendsTheUnitOnlyTheNewValues) {
    MainForm& f = start(2);
    auto& second = *environment.simulatedUnits[1];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const QByteArray file = changedSettingsFile();
    // The first unit is current before the apply, so the editors must move to the second one.
    ASSERT_EQ(Global::currentDevice, Global::deviceList[0]);

    const size_t before = mark(second);
    const RemoteAnswer answer = ask(RemoteRequests::apply(applying(file, QStringLiteral("01A3"))));
    ASSERT_TRUE(answer.ok()) << answer.error.toStdString();

    EXPECT_EQ(Global::currentDevice, Global::deviceList[1]) << "the editors show the unit it went to";
    EXPECT_EQ(f.ui.unitTabs->currentIndex(), 1);
    EXPECT_TRUE(f.ui.brakeOnePointButton->isChecked());
    EXPECT_DOUBLE_EQ(f.ui.brakeOnePointValue->value(), 0.7);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 0.53);
    // Switching to its page sends the unit what it had; once the new values went out, nothing
    // old may follow them.
    const auto sent = framesSince(second, before);
    // Per pedal, once a frame carries the new value no later frame may carry the old one; both new
    // values must be sent at least once.
    bool newBrakeSent = false;
    bool newClutchSent = false;
    for (const HidFrame& frame : sent) {
        ASSERT_EQ(frame[1], CMD_SETCONFIG) << "nothing but configurations";
        // Byte 2 is the channel index, and decodeConfig fills the channel from the frame's
        // payload.
        Channel shown(frame[2]);
        decodeConfig(shown, payloadOf(frame));
        if (shown.index() == kBrake) {
            const bool isNew = shown.CalcType == OnePoint && shown.OnePointValue == 507;
            EXPECT_TRUE(isNew || !newBrakeSent) << "an old brake curve sent after the new one";
            newBrakeSent = newBrakeSent || isNew;
        } else if (shown.index() == kClutch) {
            const bool isNew = shown.DeadZoneMin == 53;
            EXPECT_TRUE(isNew || !newClutchSent) << "an old clutch dead zone sent after the new one";
            newClutchSent = newClutchSent || isNew;
        }
    }
    EXPECT_TRUE(newBrakeSent && newClutchSent);
    EXPECT_EQ(second.unitChannel(kBrake).OnePointValue, 507);
    EXPECT_EQ(second.unitChannel(kClutch).DeadZoneMin, 53);
    EXPECT_NE(environment.simulatedUnits[0]->unitChannel(kClutch).DeadZoneMin, 53)
        << "the other unit keeps its own";
    EXPECT_TRUE(messages.texts.empty()) << "no message box for a request from outside";
}

TEST_F(WindowRemoteTest, ApplyTakesOnlyTheNamedChoicesAndStoresWhenAsked) {
    start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const QByteArray file = changedSettingsFile();
    ApplyRequest request = applying(file);
    // Only the clutch start dead zone is chosen, its name given in mixed case; store asks the unit
    // to store the settings afterwards.
    request.only = {QStringLiteral("clutch.startpoint-DEADZONE")};
    request.store = true;

    const size_t before = mark(unit);
    ASSERT_TRUE(ask(RemoteRequests::apply(request)).ok());
    const auto sent = framesSince(unit, before);
    ASSERT_FALSE(sent.empty());
    // The store frame comes last, after the configuration reports.
    EXPECT_EQ(sent.back()[1], CMD_SAVECONFIG) << "stored after the three configurations";
    EXPECT_EQ(unit.unitChannel(kClutch).DeadZoneMin, 53);
    // The brake keeps its Linear curve because its curve was not among the chosen settings.
    EXPECT_EQ(unit.unitChannel(kBrake).CalcType, Linear) << "the brake's curve was not chosen";
}

struct RefusedCase {
    const char* what;
    std::function<ApplyRequest(const QByteArray& goodFile)> request;
    const char* errorContains;
};

// Each malformed or unmatched request must be refused with a reason, send the unit nothing and
// leave the clutch dead zone as it was, both on the device and in the editor.
TEST_F(WindowRemoteTest, ARefusedApplyAnswersWhyAndChangesNothing) {
    const RefusedCase cases[] = {
        {"not XML", [](const QByteArray&) { return applying("<QuorvaneConfig version="); }, "XML error"},
        {"another model",
         [](const QByteArray& good) {
             // Changing the model attribute makes an otherwise valid file one for another model.
             return applying(QByteArray(good).replace("model=\"korvix\"", "model=\"other\""));
         },
         "another model"},
        {"a malformed number",
         [](const QByteArray& good) {
             // Only the number is spoilt, so the file stays well-formed XML.
             return applying(QByteArray(good).replace("<DeadZoneMin>53<", "<DeadZoneMin>5x3<"));
         },
         "Format error"},
        {"larger than a settings file can be",
         [](const QByteArray& good) { return applying(good + QByteArray(kMaxSettingsFileSize, ' ')); },
         "Nothing was loaded"},
        {"an unknown choice",
         [](const QByteArray& good) {
             ApplyRequest r = applying(good);
             // One valid choice beside an unknown one is enough to refuse the whole request.
             r.only = {QStringLiteral("clutch.startpoint-deadzone"), QStringLiteral("clutch.colour")};
             return r;
         },
         "Unknown load filter choice \"clutch.colour\"; the choices are: clutch, brake, throttle, "},
        {"an unknown unit", [](const QByteArray& good) { return applying(good, QStringLiteral("BEEF")); },
         "No unit with serial number BEEF. Units: 01A2."},
    };
    start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const QByteArray good = changedSettingsFile();
    const Channel clutchBefore = Global::currentDevice->clutchChannel;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = mark(unit);
        const RemoteAnswer answer = ask(RemoteRequests::apply(c.request(good)));
        EXPECT_FALSE(answer.ok());
        EXPECT_TRUE(answer.error.contains(QLatin1String(c.errorContains))) << answer.error.toStdString();
        EXPECT_TRUE(framesSince(unit, before).empty());
        EXPECT_EQ(Global::currentDevice->clutchChannel.DeadZoneMin, clutchBefore.DeadZoneMin);
        // The editor shows the device's hundredths divided by 100.
        EXPECT_DOUBLE_EQ(form->ui.clutchStartDeadZone->value(), clutchBefore.DeadZoneMin / 100.0);
    }
    EXPECT_TRUE(messages.texts.empty()) << "the errors went into the answers, not into boxes";
}

TEST_F(WindowRemoteTest, WithSeveralUnitsOneMustBeNamed) {
    start(2);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const RemoteAnswer answer = ask(RemoteRequests::get(QString()));
    // With two units and no serial the answer lists both serials to choose from.
    EXPECT_EQ(answer.error, "Several units are connected; choose one by serial number: 01A2, 01A3.");
}

TEST_F(WindowRemoteTest, WithoutAUnitListIsEmptyAndGetSaysSo) {
    start(0);
    // One pump lets the window look for devices before it is asked.
    form->pump().pumpOnce();
    EXPECT_EQ(ask(RemoteRequests::list()).fields.value("units").toArray().size(), 0);
    EXPECT_EQ(ask(RemoteRequests::get(QString())).error, "No unit is connected.");
}

TEST_F(WindowRemoteTest, ActivateBringsBackAMinimisedWindow) {
    MainForm& f = start(0);
    f.showMinimized();
    ASSERT_TRUE(f.isMinimized());
    // Activate must restore a minimised window and leave it visible.
    EXPECT_TRUE(ask(RemoteRequests::activate()).ok());
    EXPECT_FALSE(f.isMinimized());
    EXPECT_TRUE(f.isVisible());
}

}  // namespace
