/*
 * Drives the main window on simulated pedal units and checks three things after each GUI action:
 * the widgets, the device objects kept in Global, and the HID frames each simulated unit received.
 * Tests build the window through the rig's start or HotkeyTest's startWithKeys, then pump until
 * allConfigured so the start-up load is finished before anything is measured. mark before an
 * action and framesSince after it bracket exactly the frames that action sent. HotkeyTest swaps
 * the keyboard observer and preference store for in-memory fakes and counts switch sounds.
 * OverlayAndDialogTest adds closing of the overlay and hotkey dialog windows.
 */
#include "main_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "controller_environment.h"
#include "editor_spin_box.h"
#include "image_difference.h"
#include "main_form_rig.h"
#include "parameter_fields.h"
#include "preferences.h"
#include "recording_message_sink.h"
#include "simulated_rig.h"

namespace {

using namespace std::chrono_literals;

TEST_F(MainFormTest, ShowsTheConnectHintWhileNoUnitIsConnected) {
    MainForm& f = start(0);
    // One pass is run by hand so the checks see the window after a search that found no unit.
    f.pump().pumpOnce();
    EXPECT_TRUE(f.ui.familyTabs->isHidden());
    EXPECT_FALSE(f.ui.connectHint->isHidden());
    EXPECT_EQ(f.ui.connectHint->text(), "Please connect a Quorvane device to computer.");
    EXPECT_EQ(f.windowTitle(), "Quorvane - Tunewell - v2.0");
    // With no unit there is no current device, so the editors have nothing to write into.
    EXPECT_EQ(Global::currentDevice, nullptr);
}

TEST_F(MainFormTest, OnePagePerUnitAndTheEditorsFollowTheSelectedPage) {
    MainForm& f = start(2);
    // Index 0 is the clutch channel; its DeadZoneMin is in hundredths of a percent, so 1250 shows
    // as 12.5.
    Channel clutch(0);
    clutch.DeadZoneMin = 1250;
    environment.simulatedUnits[1]->setUnitChannel(clutch);
    // Waiting for the second unit's own value proves its configuration reply has been read, not
    // just its connection.
    ASSERT_TRUE(pumpUntil(
        [&] { return allConfigured() && Global::deviceList[1]->clutchChannel.DeadZoneMin == 1250; }));
    ASSERT_EQ(f.ui.unitTabs->count(), 2);
    EXPECT_EQ(f.ui.unitTabs->tabText(0), "Korvix #1");
    EXPECT_EQ(f.ui.unitTabs->tabText(1), "Korvix #2");
    EXPECT_FALSE(f.ui.familyTabs->isHidden());
    // The first page is selected once the units are configured, so the editors show the first
    // unit's default of 0.0.
    EXPECT_EQ(Global::currentDevice, Global::deviceList[0]);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 0.0);

    // Changing the tab is enough: the page handler switches Global::currentDevice and refills the
    // editors from it.
    f.ui.unitTabs->setCurrentIndex(1);
    EXPECT_EQ(Global::currentDevice, Global::deviceList[1]);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 12.5);
    // One set of editor widgets exists; it is moved onto whichever unit page is selected.
    EXPECT_EQ(f.ui.clutchGroup->parentWidget(), f.ui.unitTabs->widget(1));
}

TEST_F(MainFormTest, SwitchingPagesSendsEachUnitOnlyTheValuesItHad) {
    MainForm& f = start(2);
    for (int u = 0; u < 2; ++u) {
        Channel brake(1);
        brake.CalcType = MultiPoint;
        // Index 2 differs by unit (300 and 301), as do DeadZoneMax and Exponent below, so a value
        // carried from one unit's page to the other would show in the other unit's frames.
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
    // Each page switch refills the editors, whose change handlers could send; three round trips
    // give any leak several chances to reach a unit.
    for (int round = 0; round < 3; ++round) {
        f.ui.unitTabs->setCurrentIndex(1);
        f.ui.unitTabs->setCurrentIndex(0);
    }
    for (int u = 0; u < 2; ++u) {
        SCOPED_TRACE(u);
        // Starting at frame 0 takes in everything since connection, including the start-up load
        // and any set-config caused by the switching.
        const auto frames = framesSince(*environment.simulatedUnits[u], 0);
        for (const HidFrame& frame : frames) {
            // Only set-config frames carry a channel's settings; load requests and other frames
            // are skipped.
            if (frame[1] != CMD_SETCONFIG) {
                continue;
            }
            // Byte 1 is the command and byte 2 the channel index, which also builds the Channel to
            // decode into.
            Channel sent(frame[2]);
            Payload payload;
            // Byte 0 of a frame is the report id, so the payload starts one byte in.
            std::copy(frame.begin() + 1, frame.end(), payload.begin());
            // The unit's stored channel is compared so that any set-config must repeat what the
            // unit already had.
            Channel had = environment.simulatedUnits[u]->unitChannel(frame[2]);
            decodeConfig(sent, payload);
            EXPECT_EQ(sent.DeadZoneMin, had.DeadZoneMin);
            EXPECT_EQ(sent.DeadZoneMax, had.DeadZoneMax);
            EXPECT_EQ(sent.BrakeOutputLimit, had.BrakeOutputLimit);
        }
        // After all the switching each unit still holds exactly the brake values it started with.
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
    // Waiting first keeps the start-up configuration frames out of the count below.
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    Channel throttle(2);
    throttle.CalcType = OnePoint;
    throttle.OnePointValue = 507;
    throttle.DeadZoneMin = 4321;
    // The unit's throttle is changed on the unit only; the window learns it through the load.
    unit.setUnitChannel(throttle);
    // The mark fixes the frame count before the click, so framesSince below sees only what the
    // click caused.
    const size_t before = mark(unit);
    f.ui.loadFromUnitButton->click();
    // The load reply is read by the pump, so passes run until the one-point radio shows the unit's
    // curve.
    ASSERT_TRUE(pumpUntil([&] { return f.ui.throttleOnePointButton->isChecked(); }));
    const auto after = framesSince(unit, before);
    // Filling the editors from the reply fires their handlers; none of them may send a set-config
    // back.
    ASSERT_EQ(after.size(), 1u) << "only the load request itself";
    EXPECT_EQ(after[0][1], CMD_LOADCONFIG);
    // One-point output is per mille around 500, shown in percent: (507 - 500) / 10 = 0.7.
    EXPECT_DOUBLE_EQ(f.ui.throttleOnePointValue->value(), 0.7);
    EXPECT_DOUBLE_EQ(f.ui.throttleStartDeadZone->value(), 43.21);
    // The success message must appear once, not once per channel or per filled editor.
    EXPECT_EQ(
        std::count(messages.texts.begin(), messages.texts.end(), "Settings successfully loaded from Pedal"),
        1);
}

// A named edit performed on the window, the channel index it should touch, and the change it
// should make to a copy of that channel.
struct EditCase {
    const char* name;
    std::function<void(MainForm&)> edit;
    int channel;
    std::function<void(Channel&)> change;
};

TEST_F(MainFormTest, EveryEditorWritesItsFieldAndSendsTheChannel) {
    // The cases run in order on one window and one unit, so later cases build on earlier ones: the
    // multi-point value lands in point 5 (index 4) because the case before selected it, and the
    // exponent cases follow the switch to the exponential curve. Worked conversions: 12.345 %
    // truncates to 1234 hundredths; brake force 80 % is stored as 10000 - 8000 = 2000; exponent
    // -10.0 is 32767 - 10000 = 22767; one-point input -12.3 is 500 - 123 = 377.
    const EditCase cases[] = {
        {"start dead zone 0.53", [](MainForm& f) { f.ui.clutchStartDeadZone->setValue(0.53); }, 0,
         [](Channel& c) { c.DeadZoneMin = 53; }},
        {"start dead zone drops the third decimal",
         [](MainForm& f) { f.ui.throttleStartDeadZone->setValue(12.345); }, 2,
         [](Channel& c) { c.DeadZoneMin = 1234; }},
        {"start dead zone beyond 100 is clamped",
         [](MainForm& f) { f.ui.clutchStartDeadZone->setValue(150); }, 0,
         [](Channel& c) { c.DeadZoneMin = 10000; }},
        {"clutch end dead zone 80", [](MainForm& f) { f.ui.clutchEndDeadZone->setValue(80); }, 0,
         [](Channel& c) { c.DeadZoneMax = 8000; }},
        {"maximum brake force 80", [](MainForm& f) { f.ui.brakeMaxForce->setValue(80); }, 1,
         [](Channel& c) { c.DeadZoneMax = 2000; }},
        {"output limit 50.7", [](MainForm& f) { f.ui.brakeOutputLimit->setValue(50.7); }, 1,
         [](Channel& c) { c.BrakeOutputLimit = 507; }},
        {"output limit beyond the range is clamped",
         [](MainForm& f) { f.ui.brakeOutputLimit->setValue(250); }, 1,
         [](Channel& c) { c.BrakeOutputLimit = 1000; }},
        {"exponential curve", [](MainForm& f) { f.ui.clutchExponentialButton->setChecked(true); }, 0,
         [](Channel& c) { c.CalcType = Exponential; }},
        {"exponent -10.0", [](MainForm& f) { f.ui.clutchExponent->setValue(-10); }, 0,
         [](Channel& c) { c.Exponent = 22767; }},
        {"exponent below -32 is clamped", [](MainForm& f) { f.ui.clutchExponent->setValue(-40); }, 0,
         [](Channel& c) { c.Exponent = 767; }},
        {"one-point output 0.7", [](MainForm& f) { f.ui.brakeOnePointValue->setValue(0.7); }, 1,
         [](Channel& c) { c.OnePointValue = 507; }},
        {"one-point input -12.3", [](MainForm& f) { f.ui.throttleOnePointOffset->setValue(-12.3); }, 2,
         [](Channel& c) { c.OnePointOffset = 377; }},
        {"multi-point curve", [](MainForm& f) { f.ui.throttleMultiPointButton->setChecked(true); }, 2,
         [](Channel& c) { c.CalcType = MultiPoint; }},
        {"multi-point index 5 shows the fifth point",
         [](MainForm& f) { f.ui.throttleMultiPointIndex->setValue(5); }, 2,
         [](Channel& c) { c.selected = 4; }},
        {"multi-point value 55.5", [](MainForm& f) { f.ui.throttleMultiPointValue->setValue(55.5); }, 2,
         [](Channel& c) { c.MultiPointArray[4] = 555; }},
        {"rest position", [](MainForm& f) { f.ui.brakeRestButton->click(); }, 1,
         [](Channel& c) { c.CalibMin = c.ChannelValue; }},
    };
    // Each case needs the configured device and a unit that answers, hence the wait before the
    // loop.
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    HidDevice& dev = *Global::currentDevice;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Expected starts from the device's current channel so that it differs only where the case
        // says.
        Channel expected = dev.channel(c.channel);
        // The rest-position case copies the channel's live reading into CalibMin, whatever that
        // reading is.
        c.change(expected);
        const size_t before = mark(unit);
        c.edit(f);
        // selected is checked on its own line as well as through sameSettings.
        EXPECT_TRUE(dev.channel(c.channel).sameSettings(expected));
        EXPECT_EQ(dev.channel(c.channel).selected, expected.selected);
        const auto sent = framesSince(unit, before);
        // The edit must send at least one frame; the last one is the report checked below.
        ASSERT_FALSE(sent.empty()) << "the edit reaches the unit";
        EXPECT_EQ(sent.back()[1], CMD_SETCONFIG);
        // The payload after the report id, cut to the config size, must match the encoding of the
        // expected channel byte for byte.
        std::vector<uint8_t> bytes(sent.back().begin() + 1, sent.back().begin() + 1 + kConfigPayloadSize);
        EXPECT_EQ(bytes, encodeConfig(expected));
    }
    // The last multi-point value set in the loop is still shown after the loop ends.
    EXPECT_DOUBLE_EQ(f.ui.throttleMultiPointValue->value(), 55.5);
}

// A box's object name, the text typed into it, the object name of the curve radio to pick first,
// the channel, how to read the field from a decoded report, and the value that field must have.
struct TypedCase {
    const char* box;
    const char* typed;
    const char* curve;  // the curve kind whose parameters the report carries; none for the others
    int channel;
    std::function<int32_t(const Channel&)> field;
    int32_t sent;
};

// A number typed beyond a box's range reaches the unit as the range's end, not with its last
// digit dropped.
TEST_F(MainFormTest, TypedValuesBeyondTheRangeAreSentAsTheRangesEnd) {
    // Accessors shared by several cases below; they read the decoded channel, not the device.
    const auto deadZoneMin = [](const Channel& c) { return c.DeadZoneMin; };
    const auto deadZoneMax = [](const Channel& c) { return c.DeadZoneMax; };
    const auto exponent = [](const Channel& c) { return c.Exponent; };
    // Brake end dead zone is the maximum brake force, stored inverted: 150 clamps to 100 %, so
    // 10000 - 10000 = 0 is sent. Exponent 33 clamps to 32 and is sent as 32767 + 32000 = 64767.
    // The last case checks that an in-range value still goes through after the clamped ones.
    const TypedCase cases[] = {
        {"nud_Clutch_startdead", "150", nullptr, 0, deadZoneMin, 10000},
        {"nud_Throttle_startdead", "-5", nullptr, 2, deadZoneMin, 0},
        {"nud_Throttle_enddead", "250", nullptr, 2, deadZoneMax, 10000},
        {"nud_Break_enddead", "150", nullptr, 1, deadZoneMax, 0},
        {"nud_Break_outputlimit", "150", nullptr, 1, [](const Channel& c) { return c.BrakeOutputLimit; },
         1000},
        {"nup_Clutch_ExpValue", "33", "rb_Clutch_Exponential", 0, exponent, 64767},
        {"nup_Break_ExpValue", "-40", "rb_Break_Exponential", 1, exponent, 767},
        {"nud_Throttle_OPvalue", "60", "rb_Throttle_OnePoint", 2,
         [](const Channel& c) { return c.OnePointValue; }, 990},
        {"nud_Clutch_OPoffset", "-60", "rb_Clutch_OnePoint", 0,
         [](const Channel& c) { return c.OnePointOffset; }, 10},
        {"nud_Break_MPvalue", "120", "rb_Break_MultiPoint", 1,
         [](const Channel& c) { return c.MultiPointArray[0]; }, 1000},
        {"nud_Clutch_startdead", "12.5", nullptr, 0, deadZoneMin, 1250},
    };
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    f.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        // Boxes are found by object name, so the cases name the widgets as the form's layout calls
        // them.
        auto* box = f.findChild<EditorSpinBox*>(QString::fromLatin1(c.box));
        ASSERT_NE(box, nullptr);
        // The report carries the exponent and one-point values only for their own curve, so that
        // curve is selected before typing.
        if (c.curve != nullptr) {
            f.findChild<QRadioButton*>(QString::fromLatin1(c.curve))->setChecked(true);
        }
        // Setting the middle of the range first makes the typed end value a real change; the frame
        // from this set falls before the mark.
        box->setValue((box->minimum() + box->maximum()) / 2);
        const size_t before = mark(unit);
        // Selecting all makes the typed text replace the box's contents rather than add to them.
        box->selectAll();
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        // Enter commits the typed text; exactly one set-config must follow, carrying the clamped
        // value.
        QTest::keyClick(box, Qt::Key_Enter);
        const auto sent = framesSince(unit, before);
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0][1], CMD_SETCONFIG);
        Channel decoded(c.channel);
        // Decoding into a fresh channel of the case's index reads only what the report itself
        // carries.
        decodeConfig(decoded, payloadOf(sent[0]));
        EXPECT_EQ(c.field(decoded), c.sent);
    }
}

// Showing a field in its box writes it back through the box's handler: over every value of every
// field's range, what comes back must be what was shown.
TEST_F(MainFormTest, EveryFieldValueSurvivesBeingShownInItsBox) {
    // A pedal field, its full stored range and a reference to it in a channel, so the loop can
    // write it and read back what the box wrote.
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
        // Every stored value in the range is tried; after five failures a field is abandoned to
        // keep the report short.
        for (int32_t value = field.first; value <= field.last && failures < 5; ++value) {
            // The value is written straight into the device's channel, bypassing the editors.
            field.field(channel) = value;
            // Filling the editors shows the value, and each box's handler writes what it shows
            // back into the same field; a value the box cannot show exactly comes back changed.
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
    // These values are set on the device only, then saved, then reset, so a loaded file is the
    // only way they can return.
    dev.brakeChannel.CalcType = OnePoint;
    dev.brakeChannel.OnePointValue = 507;
    dev.clutchChannel.DeadZoneMin = 53;
    const QString path = QDir::temp().filePath(QStringLiteral("tunewell-main-form-test.xml"));
    // The file is written in the system temp directory under a fixed name and removed after the
    // load.
    f.saveSettingsFile(path);
    dev.brakeChannel.resetDefaults();
    dev.clutchChannel.resetDefaults();
    // The editors are refilled with the defaults so that the checks below show what the load put
    // there.
    f.fillClutchEditors();
    f.fillBrakeEditors();

    // The question of what to load is answered with a default LoadSelection, so no prompt opens
    // during the test.
    f.askLoadFilter = [] { return std::optional<LoadSelection>(LoadSelection{}); };
    const size_t before = mark(unit);
    // Zero is the result of a load that succeeded.
    EXPECT_EQ(f.loadSettingsFile(path), 0);
    // The file is removed before any ASSERT could end the test and leave it behind.
    QFile::remove(path);
    EXPECT_EQ(dev.brakeChannel.OnePointValue, 507);
    EXPECT_EQ(dev.clutchChannel.DeadZoneMin, 53);
    EXPECT_TRUE(f.ui.brakeOnePointButton->isChecked());
    EXPECT_DOUBLE_EQ(f.ui.brakeOnePointValue->value(), 0.7);
    const auto sent = framesSince(unit, before);
    ASSERT_GE(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Byte 2 of each of the first three frames is the channel index, which proves the order 0,
        // 1, 2.
        EXPECT_EQ(sent[static_cast<size_t>(i)][2], i) << "clutch, brake, throttle in that order";
    }
    // The unit itself now holds the loaded brake value, not just the window.
    EXPECT_EQ(unit.unitChannel(1).OnePointValue, 507);
}

// Acts on the file dialog a button opens, once it is up, and leaves it to `act` to close it.
void onFileDialog(const std::function<void(QFileDialog&)>& act) {
    // The button's dialog runs a modal loop that blocks the click; a zero-time timer fires inside
    // that loop once the dialog is the active modal widget.
    QTimer::singleShot(0, [act] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            act(*dialog);
        } else {
            ADD_FAILURE() << "no file dialog";
        }
    });
}

// Lists the first column of the rows under the root of the dialog's "treeView"; it is empty when
// there is no such view, as with a native dialog.
QStringList shownNames(const QFileDialog& dialog) {
    QStringList names;
    if (const auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        const QModelIndex root = view->rootIndex();
        for (int row = 0; row < view->model()->rowCount(root); ++row) {
            names << view->model()->index(row, 0, root).data().toString();
        }
    }
    return names;
}

TEST_F(MainFormTest, SavingWithoutASuffixWritesAnXmlFile) {
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The action is queued before the click because the click does not return until the dialog is
    // closed.
    onFileDialog([&](QFileDialog& dialog) {
        dialog.setDirectory(dir.path());
        auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            ADD_FAILURE() << "no file name box";
            dialog.reject();
            return;
        }
        // A bare name with no suffix, accepted with Return as a user would.
        name->setText(QStringLiteral("pedals"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    f.ui.saveFileButton->click();
    // The window adds ".xml" to the bare name, and no file without the suffix is written.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("pedals.xml"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pedals"))));
}

// A name without a dot is shown under "All files", which "*.*" would not match on Linux.
TEST_F(MainFormTest, TheLoadDialogShowsEveryFileUnderAllFiles) {
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Two empty files: one with no dot in its name and one that only the XML filter matches.
    for (const char* name : {"pedals", "other.xml"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList filters, shownAsXml, shownAsAll;
    onFileDialog([&](QFileDialog& dialog) {
        // The filters are read before any is changed, so their order is the one the window set.
        filters = dialog.nameFilters();
        dialog.setDirectory(dir.path());
        // The file system model fills the view from a thread of its own.
        const auto showWith = [&](const QString& filter, const QString& expected) {
            // The file system model fills the view asynchronously, so events are processed until
            // the expected name appears; on timeout the checks below report the list as it stood.
            dialog.selectNameFilter(filter);
            QStringList shown;
            waitUntil([&] {
                QApplication::processEvents();
                shown = shownNames(dialog);
                return shown.contains(expected);
            });
            return shown;
        };
        // The first filter should list only the XML file, the second both files.
        shownAsXml = showWith(filters.value(0), QStringLiteral("other.xml"));
        shownAsAll = showWith(filters.value(1), QStringLiteral("pedals"));
        // Rejecting ends the modal loop, so the click below returns.
        dialog.reject();
    });
    f.ui.loadFileButton->click();
    EXPECT_EQ(filters, QStringList({"Config XML (*.xml)", "All files (*)"}));
    EXPECT_EQ(shownAsXml, QStringList({"other.xml"}));
    EXPECT_EQ(shownAsAll.size(), 2);
    EXPECT_TRUE(shownAsAll.contains(QStringLiteral("pedals")));
}

TEST_F(MainFormTest, FileDialogsOpenInTheDetailViewShowingEveryColumn) {
    MainForm& f = start(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    f.show();
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("pedals.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, ' '));  // shown in bytes, the widest way
    file.close();
    // All three buttons open a file dialog; each is checked in the same way.
    for (QPushButton* button : {f.ui.loadFileButton, f.ui.saveFileButton, f.ui.firmwareUpdateButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        int columns = 0;
        onFileDialog([&](QFileDialog& dialog) {
            // The dialog must be Qt's own, in detail view, so its tree view and header can be
            // inspected.
            EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(dialog.viewMode(), QFileDialog::Detail);
            dialog.setDirectory(dir.path());
            // The last name filter is chosen so the written file is listed whatever the first
            // filter is.
            dialog.selectNameFilter(dialog.nameFilters().constLast());
            const auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            // Without a tree view, or with no row shown in time, there is nothing to measure and
            // the dialog is closed at once.
            if (view == nullptr || !waitUntil([&] {
                    QApplication::processEvents();
                    return !shownNames(dialog).isEmpty();
                })) {
                ADD_FAILURE() << "no file shown";
                dialog.reject();
                return;
            }
            EXPECT_TRUE(view->isVisible());
            const QHeaderView* header = view->header();
            const QModelIndex shown = view->model()->index(0, 0, view->rootIndex());
            for (int i = 0; i < header->count(); ++i) {
                const QString title = header->model()->headerData(i, Qt::Horizontal).toString();
                SCOPED_TRACE(title.toStdString());
                EXPECT_FALSE(header->isSectionHidden(i));
                // Each section must end inside the viewport, so no column needs a horizontal
                // scroll.
                EXPECT_LE(header->sectionViewportPosition(i) + header->sectionSize(i),
                          header->viewport()->width());
                // Neither the title nor the file's entry is cut short.
                for (const QString& text : {title, shown.siblingAtColumn(i).data().toString()}) {
                    // Strictly less than the section width, so no text is cut off.
                    EXPECT_LT(view->fontMetrics().horizontalAdvance(text), header->sectionSize(i))
                        << text.toStdString();
                }
                ++columns;
            }
            dialog.reject();
        });
        button->click();
        // Counted inside the dialog action; zero here means the action never ran or found no
        // header.
        EXPECT_EQ(columns, 4) << "name, size, type, date";
    }
}

TEST_F(MainFormTest, HotkeyStepsAreClampedAndAStepAtTheEndFiresNothing) {
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    // Output limit is in tenths of a percent: 99.5 % is 995.
    f.ui.brakeOutputLimit->setValue(99.5);
    ASSERT_EQ(Global::currentDevice->brakeChannel.BrakeOutputLimit, 995);
    size_t before = mark(unit);
    // A step of 1 from 99.5 stops at the maximum, 100.0, rather than being refused, and sends one
    // report.
    stepClamped(f.ui.brakeOutputLimit, 1);
    EXPECT_DOUBLE_EQ(f.ui.brakeOutputLimit->value(), 100.0);
    EXPECT_EQ(Global::currentDevice->brakeChannel.BrakeOutputLimit, 1000);
    EXPECT_EQ(framesSince(unit, before).size(), 1u);
    before = mark(unit);
    // A step from the end changes nothing, so nothing is sent.
    stepClamped(f.ui.brakeOutputLimit, 1);
    EXPECT_TRUE(framesSince(unit, before).empty());
    // From the default exponent 0.0, a step of -0.1 gives 32767 - 100 = 32667.
    stepClamped(f.ui.clutchExponent, -0.1);
    EXPECT_EQ(Global::currentDevice->clutchChannel.Exponent, 32667);
}

TEST_F(MainFormTest, ResetToDefaultSendsTheDefaultsAndShowsThem) {
    MainForm& f = start(1);
    auto& unit = *environment.simulatedUnits[0];
    // Non-default brake values, so a reset has something to undo.
    Channel brake(1);
    brake.CalcType = OnePoint;
    brake.DeadZoneMax = 2500;
    brake.CalibMin = 1000;
    unit.setUnitChannel(brake);
    // Waiting for CalibMin proves the window holds the unit's changed brake channel before the
    // reset.
    ASSERT_TRUE(
        pumpUntil([&] { return allConfigured() && Global::currentDevice->brakeChannel.CalibMin == 1000; }));
    const size_t before = mark(unit);
    f.ui.resetButton->click();
    const auto sent = framesSince(unit, before);
    ASSERT_GE(sent.size(), 3u);
    // The first three frames are the defaults for clutch, brake and throttle in that order, each
    // equal to a freshly built Channel.
    for (int i = 0; i < 3; ++i) {
        Channel sentChannel(i);
        decodeConfig(sentChannel, payloadOf(sent[static_cast<size_t>(i)]));
        EXPECT_EQ(sent[static_cast<size_t>(i)][2], i) << "clutch, brake, throttle in that order";
        EXPECT_TRUE(sentChannel.sameSettings(Channel(i)));
    }
    // The unit itself ends up holding the defaults for every channel.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(unit.unitChannel(i).sameSettings(Channel(i)));
    }
    // Default brake editors: full force and output limit, linear curve, first multi-point selected
    // showing 10.0.
    EXPECT_DOUBLE_EQ(f.ui.brakeMaxForce->value(), 100.0);
    EXPECT_DOUBLE_EQ(f.ui.brakeOutputLimit->value(), 100.0);
    EXPECT_TRUE(f.ui.brakeLinearButton->isChecked());
    EXPECT_DOUBLE_EQ(f.ui.brakeMultiPointValue->value(), 10.0);
    EXPECT_DOUBLE_EQ(f.ui.brakeMultiPointIndex->value(), 1.0);
}

TEST_F(MainFormTest, UnpluggingTheCurrentUnitRemovesItsPageAndShowsAnother) {
    MainForm& f = start(2);
    Channel clutch(0);
    // 2000 hundredths shows as 20.0, which tells the second unit's editors from the first's.
    clutch.DeadZoneMin = 2000;
    environment.simulatedUnits[1]->setUnitChannel(clutch);
    ASSERT_TRUE(pumpUntil(
        [&] { return allConfigured() && Global::deviceList[1]->clutchChannel.DeadZoneMin == 2000; }));
    ASSERT_EQ(Global::currentDevice, Global::deviceList[0]);
    // The second unit's entry is kept to compare with the current device once the first unit is
    // gone.
    const auto remaining = Global::deviceList[1];

    // The backend forgets the path and the unit's I/O stops, so the window sees the unit fail and
    // drops it.
    environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(1));
    environment.simulatedUnits[0]->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList.size() == 1; }));
    EXPECT_EQ(f.ui.unitTabs->count(), 1);
    // The remaining page keeps its number; pages are not renumbered when one goes.
    EXPECT_EQ(f.ui.unitTabs->tabText(0), "Korvix #2");
    EXPECT_EQ(Global::currentDevice, remaining);
    EXPECT_DOUBLE_EQ(f.ui.clutchStartDeadZone->value(), 20.0) << "the editors show the unit now current";

    environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(2));
    environment.simulatedUnits[1]->disconnect();
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList.empty(); }));
    EXPECT_EQ(f.ui.unitTabs->count(), 0);
    EXPECT_TRUE(f.ui.familyTabs->isHidden());
    EXPECT_EQ(Global::currentDevice, nullptr);
    // With no page left there is no previous page to return to.
    EXPECT_EQ(Global::oldPageIndex, -1);

    // A new unit is plugged and the backend is asked to announce it, as a fresh arrival.
    environment.plugSimulatedUnit(0);
    environment.backend->processArrivals();
    ASSERT_TRUE(pumpUntil([&] { return Global::deviceList.size() == 1; }));
    // Numbering continues from the last page ever made, not from the pages still present.
    EXPECT_EQ(f.ui.unitTabs->tabText(0), "Korvix #3") << "page numbers keep counting";
}

TEST_F(MainFormTest, ClosingStopsEveryUnitWithItsStopReport) {
    start(2);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    // Destroying the window must send every connected unit its stop report.
    form.reset();
    for (const auto& unit : environment.simulatedUnits) {
        EXPECT_TRUE(waitUntil([&] { return unit->stopFrameReceived(); }));
    }
}

// A window whose keyboard is a fake the test types on, and whose preferences live in memory.
class HotkeyTest : public MainFormTest {
protected:
    // The observer is owned by the window once start takes it, so only a raw pointer is kept; it
    // stays valid while form lives. The store is seeded with preferences when given.
    MainForm& startWithKeys(int units, std::optional<StoreValues> stored = std::nullopt) {
        auto keys = std::make_unique<FakeKeyObserver>();
        auto store = std::make_unique<MemoryPreferencesStore>();
        keys_ = keys.get();
        store->values = std::move(stored);
        MainForm& f = start(units, {std::move(keys), std::move(store)});
        // The switch sound is replaced by a counter so tests can tell whether a step played it.
        f.playSwitchSound = [this] { ++sounds_; };
        return f;
    }

    // Every test binds the same Ctrl+F5, so one release steps every parameter bound at the time;
    // steps are in hundredths, and the sound is always switched on here.
    void bind(KeyEventType type, bool increase, int32_t step) {
        AdjustableParameters& table = form->adjustableParameters();
        increase ? table.setIncreaseKey(type, kCtrlF5) : table.setDecreaseKey(type, kCtrlF5);
        table.setStep(type, step);
        table.setPlaySound(type, true);
    }

    // Releases Ctrl+F5 on the fake desktop and lets the window take it from the observer.
    void releaseCtrlF5() {
        // The same key and flags as kCtrlF5, given to the fake observer as a release.
        keys_->release({0x74, false, true, false});
        // The observer's notice reaches the window through the event loop, so events are processed
        // before returning.
        QApplication::processEvents();
    }

    static inline const KeyType kCtrlF5 = KeyType::key(false, true, false, 0x74);
    FakeKeyObserver* keys_ = nullptr;
    int sounds_ = 0;
};

// A bound parameter, its direction and step in hundredths, the value keyConfigValue should read
// after one press, and the change the press makes to the channel.
struct StepCase {
    KeyEventType type;
    bool increase;
    int32_t step;
    double shown;
    std::function<void(Channel&)> change;
};

TEST_F(HotkeyTest, ABoundKeyStepsTheEditorWhichSendsItsReport) {
    // Steps are hundredths: 250 takes maximum brake force from 100 to 97.5, stored as 250; 50
    // takes the output limit to 99.5, stored as 995; 100 raises the exponent by 1.0 to 32767 +
    // 1000.
    const StepCase cases[] = {
        {MAXBRAKEFORCE, false, 250, 97.5, [](Channel& c) { c.DeadZoneMax = 250; }},
        {BRAKEOUTLIMIT, false, 50, 99.5, [](Channel& c) { c.BrakeOutputLimit = 995; }},
        {EXP_THRL, true, 100, 1.0, [](Channel& c) { c.Exponent = 33767; }},
        {EXP_BRK, false, 30, -0.3, [](Channel& c) { c.Exponent = 32467; }},
        // A step beyond the range ends at the limit in one press.
        {EXP_CLT, true, 10000, 32.0, [](Channel& c) { c.Exponent = 64767; }},
        {OPCLT_UPDW, true, 70, 0.7, [](Channel& c) { c.OnePointValue = 507; }},
        {OPCLT_LFRG, false, 1230, -12.3, [](Channel& c) { c.OnePointOffset = 377; }},
    };
    MainForm& f = startWithKeys(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    for (const StepCase& c : cases) {
        SCOPED_TRACE(parameterName(c.type));
        // The parameter's field tells which pedal channel the step edits.
        const ParameterField field = parameterField(c.type);
        bind(c.type, c.increase, c.step);
        Channel expected = Global::currentDevice->channel(field.pedal);
        c.change(expected);
        const int sounds = sounds_;
        const size_t before = mark(unit);
        releaseCtrlF5();
        const auto sent = framesSince(unit, before);
        ASSERT_EQ(sent.size(), 1u);
        const auto report = encodeConfig(expected);
        // The single report must be the channel with only the stepped field changed.
        EXPECT_TRUE(std::equal(report.begin(), report.end(), sent[0].begin() + 1)) << "the editor's report";
        EXPECT_TRUE(Global::currentDevice->channel(field.pedal).sameSettings(expected));
        EXPECT_NEAR(keyConfigValue(c.type, Global::currentDevice.get()), c.shown, 1e-4);
        EXPECT_EQ(sounds_, sounds + 1);
        // Unbinding keeps the next case's release from stepping this parameter again.
        f.adjustableParameters().setDecreaseKey(c.type, KeyType());
        f.adjustableParameters().setIncreaseKey(c.type, KeyType());
    }
}

// A bound parameter, its direction and step, and the field value expected in each of four reports.
struct RepeatedStepCase {
    KeyEventType type;
    bool increase;
    int32_t step;                   // hundredths
    std::array<int32_t, 4> fields;  // the parameter's field in the report of each press
};

// Each press starts from what the editor holds, not from what it shows: four steps of 0.25 from
// 0.0 in a box showing tenths end at -1.00, not at -1.1.
TEST_F(HotkeyTest, RepeatedStepsAddUpExactlyFromTheDefaults) {
    // Each press adds to what the editor holds: exponent up by 1 hundredth is 0.01, so 32767 + 10
    // = 32777, then 32787. Output limit down by 5 is 99.95, 99.90, 99.85, 99.80, which truncate to
    // 999, 999, 998, 998 per mille. One-point input down by 5 is -0.05, -0.10, -0.15, -0.20 %,
    // that is -0.5, -1, -1.5, -2 per mille, rounding to 499, 499, 498, 498.
    const RepeatedStepCase cases[] = {
        {MAXBRAKEFORCE, false, 1, {1, 2, 3, 4}},
        {MAXBRAKEFORCE, false, 5, {5, 10, 15, 20}},
        {MAXBRAKEFORCE, false, 25, {25, 50, 75, 100}},
        {MAXBRAKEFORCE, false, 250, {250, 500, 750, 1000}},
        // Tenths of a percent: 99.99 % is still 999 per mille, sent again at each step.
        {BRAKEOUTLIMIT, false, 1, {999, 999, 999, 999}},
        {BRAKEOUTLIMIT, false, 5, {999, 999, 998, 998}},
        {BRAKEOUTLIMIT, false, 25, {997, 995, 992, 990}},
        {BRAKEOUTLIMIT, false, 250, {975, 950, 925, 900}},
        {EXP_THRL, true, 1, {32777, 32787, 32797, 32807}},
        {EXP_THRL, true, 5, {32817, 32867, 32917, 32967}},
        {EXP_THRL, true, 25, {33017, 33267, 33517, 33767}},
        {EXP_THRL, true, 250, {35267, 37767, 40267, 42767}},
        {EXP_BRK, false, 1, {32757, 32747, 32737, 32727}},
        {EXP_BRK, false, 5, {32717, 32667, 32617, 32567}},
        {EXP_BRK, false, 25, {32517, 32267, 32017, 31767}},
        {EXP_BRK, false, 250, {30267, 27767, 25267, 22767}},
        {EXP_CLT, false, 1, {32757, 32747, 32737, 32727}},
        {EXP_CLT, true, 5, {32817, 32867, 32917, 32967}},
        {EXP_CLT, false, 25, {32517, 32267, 32017, 31767}},
        {EXP_CLT, true, 250, {35267, 37767, 40267, 42767}},
        // The one-point output truncates: 0.15 % is 1 per mille.
        {OPCLT_UPDW, true, 1, {500, 500, 500, 500}},
        {OPCLT_UPDW, true, 5, {500, 501, 501, 502}},
        {OPCLT_UPDW, false, 25, {498, 495, 493, 490}},
        {OPCLT_UPDW, true, 250, {525, 550, 575, 600}},
        // The one-point input rounds, halves away from zero: -0.25 % is -3 per mille.
        {OPCLT_LFRG, false, 1, {500, 500, 500, 500}},
        {OPCLT_LFRG, false, 5, {499, 499, 498, 498}},
        {OPCLT_LFRG, false, 25, {497, 495, 492, 490}},
        {OPCLT_LFRG, false, 250, {475, 450, 425, 400}},
    };
    // The order matches the pedal indices and the spelling of the radio buttons' object names.
    const char* const pedalNames[] = {"Clutch", "Break", "Throttle"};
    MainForm& f = startWithKeys(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    for (const RepeatedStepCase& c : cases) {
        SCOPED_TRACE(parameterName(c.type) + (c.increase ? " up by " : " down by ") + std::to_string(c.step));
        // Every case starts from the defaults, so its four values follow from the step alone.
        f.ui.resetButton->click();
        const ParameterField field = parameterField(c.type);
        // A report carries the exponent and the one-point values only for their own curve.
        const char* curve =
            field.editor == EditorKind::Exponent ? "Exponential"
            : field.editor == EditorKind::OnePointValue || field.editor == EditorKind::OnePointOffset
                ? "OnePoint"
                : "Linear";
        // Radio buttons are named rb_<pedal>_<curve>, for example rb_Break_Exponential.
        auto* curveButton =
            f.findChild<QRadioButton*>(QString("rb_%1_%2").arg(pedalNames[field.pedal], curve));
        ASSERT_NE(curveButton, nullptr);
        curveButton->setChecked(true);
        // Taken after the curve switch, so the curve's own frame is part of the baseline and not
        // of the four presses.
        Channel expected = Global::currentDevice->channel(field.pedal);
        bind(c.type, c.increase, c.step);
        const size_t before = mark(unit);
        for (int press = 0; press < 4; ++press) {
            releaseCtrlF5();
        }
        const auto sent = framesSince(unit, before);
        ASSERT_EQ(sent.size(), 4u);
        std::array<int32_t, 4> fields{};
        for (size_t press = 0; press < sent.size(); ++press) {
            Payload payload{};
            std::copy(sent[press].begin() + 1, sent[press].end(), payload.begin());
            // Decoding into a copy of the expected channel keeps the fields a report does not
            // carry.
            Channel received = expected;
            decodeConfig(received, payload);
            // The pointer to member selects the one field this parameter edits.
            fields[press] = received.*field.field;
            // Expected advances to the case's value for this press, so each report is checked
            // against the channel with only that field changed.
            expected.*field.field = c.fields[press];
            const auto report = encodeConfig(expected);
            EXPECT_TRUE(std::equal(report.begin(), report.end(), sent[press].begin() + 1))
                << "press " << press + 1 << " changed more than its field";
        }
        EXPECT_EQ(fields, c.fields);
        f.adjustableParameters().setDecreaseKey(c.type, KeyType());
        f.adjustableParameters().setIncreaseKey(c.type, KeyType());
    }
}

TEST_F(HotkeyTest, AtTheLimitNothingIsSentButTheSoundPlays) {
    MainForm& f = startWithKeys(1);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    // A step of 10000 hundredths is 100.0, wider than every editor's range, so the first release
    // sends each editor to its end.
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        bind(static_cast<KeyEventType>(i), true, 10000);  // wider than every editor's range
    }
    releaseCtrlF5();
    EXPECT_DOUBLE_EQ(f.ui.brakeMaxForce->value(), 100.0);
    EXPECT_DOUBLE_EQ(f.ui.brakeOutputLimit->value(), 100.0);
    EXPECT_DOUBLE_EQ(f.ui.throttleExponent->value(), 32.0);
    EXPECT_DOUBLE_EQ(f.ui.brakeExponent->value(), 32.0);
    EXPECT_DOUBLE_EQ(f.ui.clutchExponent->value(), 32.0);
    // One-point values are stored 10 to 990 per mille around 500, so their end shows as 49.0 %.
    EXPECT_DOUBLE_EQ(f.ui.clutchOnePointValue->value(), 49.0);
    EXPECT_DOUBLE_EQ(f.ui.clutchOnePointOffset->value(), 49.0);

    const int sounds = sounds_;
    const size_t before = mark(unit);
    // Every editor is now at its end: no report goes out, yet each bound parameter still plays its
    // sound.
    releaseCtrlF5();
    EXPECT_TRUE(framesSince(unit, before).empty());
    EXPECT_EQ(sounds_, sounds + kKeyEventTypeCount);
}

TEST_F(HotkeyTest, WithoutAUnitTheEditorStepsAndNothingIsSent) {
    MainForm& f = startWithKeys(0);
    // One pass by hand, as with no unit nothing else makes the window search.
    f.pump().pumpOnce();
    bind(EXP_THRL, true, 150);
    // With no current device the editor still steps but has no unit to send to.
    releaseCtrlF5();
    EXPECT_EQ(Global::currentDevice, nullptr);
    EXPECT_DOUBLE_EQ(f.ui.throttleExponent->value(), 1.5);
    EXPECT_EQ(sounds_, 1);
    // Without a device there is no configured value to read, so keyConfigValue gives NaN.
    EXPECT_TRUE(std::isnan(keyConfigValue(EXP_THRL, Global::currentDevice.get())));
}

TEST_F(HotkeyTest, BindingsComeFromTheStoreAndRestWhileSwitchedOff) {
    // Saved preferences bind Ctrl+F5 to raise the output limit and lower the brake force by 10.0
    // with no sound, and set the scale to 90.
    AdjustableParameters saved;
    saved.setIncreaseKey(BRAKEOUTLIMIT, KeyType::key(false, true, false, 0x74));
    saved.setDecreaseKey(MAXBRAKEFORCE, KeyType::key(false, true, false, 0x74));
    saved.setStep(MAXBRAKEFORCE, 1000);
    saved.setPlaySound(MAXBRAKEFORCE, false);
    MemoryPreferencesStore store;
    // The preferences write into the in-memory store, whose values then seed the window.
    Preferences(saved, store).setGuiScale(90);

    MainForm& f = startWithKeys(1, store.values);
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    EXPECT_EQ(f.preferences().guiScale(), 90u);
    // With notifications switched off a bound key does nothing at all.
    f.adjustableParameters().setNotifyActive(false);
    size_t before = mark(unit);
    releaseCtrlF5();
    EXPECT_TRUE(framesSince(unit, before).empty());
    EXPECT_DOUBLE_EQ(f.ui.brakeMaxForce->value(), 100.0);

    f.adjustableParameters().setNotifyActive(true);
    before = mark(unit);
    releaseCtrlF5();
    // Only the force step sends: the output limit starts at its maximum and sends nothing.
    EXPECT_EQ(framesSince(unit, before).size(), 1u) << "the output limit is at its maximum already";
    EXPECT_DOUBLE_EQ(f.ui.brakeMaxForce->value(), 90.0);
    // Force 100 - 10 = 90 %, stored inverted as 10000 - 9000 = 1000.
    EXPECT_EQ(Global::currentDevice->brakeChannel.DeadZoneMax, 1000);
    // The output limit sounds though it sends nothing; the force step is set not to sound.
    EXPECT_EQ(sounds_, 1) << "only the output limit sounds";
}

TEST_F(HotkeyTest, ABoundControllerButtonStepsTheEditorOncePerPressFromAnyPadOfItsModel) {
    HotkeyServices services = HotkeyServices::detached();
    // The pads sit at indices 0, 1 and 2; 0 and 2 share a model.
    services.controllers = ControllerEnvironment::simulated(3);  // a game pad, a wheel, a game pad
    const auto pads = services.controllers.simulatedPads;
    MainForm& f = start(1, std::move(services));
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    // Bindings name a model as productId * 65536 + vendorId, so every pad of that model matches.
    auto pvid = [](const SimulatedPad& pad) { return pad.model().productId * 65536u + pad.model().vendorId; };
    f.adjustableParameters().setIncreaseKey(EXP_THRL, KeyType::button(pvid(*pads[0]), 3));
    f.adjustableParameters().setDecreaseKey(EXP_THRL, KeyType::button(pvid(*pads[1]), 33));
    size_t told = 0;
    // Counts the button presses the controller input reports, so the test can wait until the
    // window has seen them.
    f.controllerInput().addCallback([&](uint32_t, uint32_t) { ++told; });

    struct Step {
        const char* what;
        size_t pad;
        std::vector<uint32_t> release, press;
        size_t reportsSent;
        double shown;
    };
    // Steps run in order on shared state: the shown value moves 0 to 1.0, stays through the hold
    // and release, drops to 0.0 on the wheel's button 33, rises to 1.0 on pad 2, and stays when
    // the wheel presses 3, which is bound to the other model.
    const Step steps[] = {
        {"press", 0, {}, {3}, 1, 1.0},
        {"hold, with another button pressed", 0, {}, {5}, 0, 1.0},
        {"release, with a button not bound pressed", 0, {3, 5}, {7}, 0, 1.0},
        {"the wheel's button above 32", 1, {}, {33}, 1, 0.0},
        {"the same button on another pad of the model", 2, {}, {3}, 1, 1.0},
        {"the same number on the wheel, another model", 1, {33}, {3}, 0, 1.0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        SimulatedPad& pad = *pads[step.pad];
        const size_t before = mark(unit);
        for (const uint32_t button : step.release) {
            ASSERT_TRUE(pad.release({button}));
        }
        // Each pressed button is expected to reach the callback once before the frames are taken.
        const size_t expectTold = told + step.press.size();
        for (const uint32_t button : step.press) {
            ASSERT_TRUE(pad.press({button}));
        }
        // Waiting for the callbacks makes sure the presses have been handled before the frames are
        // collected.
        ASSERT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return told >= expectTold;
        }));
        const auto sent = framesSince(unit, before);
        ASSERT_EQ(sent.size(), step.reportsSent);
        if (!sent.empty()) {
            EXPECT_EQ(sent[0][1], CMD_SETCONFIG);
            EXPECT_EQ(sent[0][2], kThrottle);
        }
        EXPECT_DOUBLE_EQ(f.ui.throttleExponent->value(), step.shown);
        // The exponent is stored as 32767 plus the shown value times 1000.
        EXPECT_EQ(Global::currentDevice->throttleChannel.Exponent,
                  32767 + static_cast<int>(step.shown * 1000));
    }
}

// The overlay and the hotkey dialog as the main window opens them.
class OverlayAndDialogTest : public HotkeyTest {
protected:
    // The window is closed without its prompt, since leaving the test's changes in the unit would
    // otherwise ask the user.
    void TearDown() override {
        // The test's steps are left in the unit: nobody is there to answer the close prompt.
        if (form) {
            form->closeUnasked();
        }
        // The overlay and dialog are top-level windows of their own and are closed with the rest.
        QApplication::closeAllWindows();
        HotkeyTest::TearDown();
    }

    OverlayWindow& showOverlay() {
        form->ui.showOverlayButton->click();
        // The overlay must exist after the click; a null here fails the test before being
        // dereferenced.
        EXPECT_NE(form->overlay(), nullptr);
        return *form->overlay();
    }

    // Grabs the overlay's picture widget as an image, for comparing renders.
    QImage overlayPicture() { return form->overlay()->picture()->grab().toImage(); }
};

TEST_F(OverlayAndDialogTest, ShowOverlayOpensOneAtATimeAndAFreshOneAfterClosing) {
    startWithKeys(0);
    OverlayWindow* first = &showOverlay();
    EXPECT_TRUE(first->isVisible());
    form->ui.showOverlayButton->click();
    // A second click reuses the open overlay instead of opening another.
    EXPECT_EQ(form->overlay(), first);
    EXPECT_EQ(QApplication::topLevelWidgets().count(first), 1);

    first->close();
    // The closed overlay is deleted later; processing deferred deletes clears the window's pointer
    // to it.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->overlay(), nullptr);
    // After closing, the button opens a new overlay.
    EXPECT_NE(&showOverlay(), nullptr);
}

TEST_F(OverlayAndDialogTest, TheOverlayRepaintsAfterEveryConfigurationSent) {
    MainForm& f = startWithKeys(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    showOverlay();
    const QImage before = overlayPicture();
    f.ui.brakeMaxForce->setValue(42.0);
    // Sending a new brake force repaints the overlay visibly, by more than 100 pixels.
    EXPECT_GT(visiblyDifferentPixels(overlayPicture(), before), 100);
    f.ui.brakeMaxForce->setValue(100.0);
    // Sending the old value back restores the picture exactly.
    EXPECT_EQ(visiblyDifferentPixels(overlayPicture(), before), 0);
}

TEST_F(OverlayAndDialogTest, TheDialogRestsTheBindingsTakesControllerButtonsAndTicksRepaintTheOverlay) {
    MainForm& f = startWithKeys(1);
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    showOverlay();
    // The overlay's picture before any row is added to it.
    const QImage threeRows = overlayPicture();
    // Brake force down by 1.0 on Ctrl+F5, used before and after the dialog.
    bind(MAXBRAKEFORCE, false, 100);

    f.ui.hotkeysButton->click();
    HotkeyDialog* dialog = f.hotkeyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    // While the dialog is open, key notifications are off, so the release below steps nothing.
    EXPECT_FALSE(f.adjustableParameters().notifyActive());
    releaseCtrlF5();
    EXPECT_DOUBLE_EQ(f.ui.brakeMaxForce->value(), 100.0);

    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Ticking a row's show box adds it to the overlay, which repaints at once.
    dialog->row(EXP_BRK).show->setChecked(true);
    EXPECT_GT(visiblyDifferentPixels(overlayPicture(), threeRows), 100);
    QLineEdit* box = dialog->row(BRAKEOUTLIMIT).increase;
    box->setFocus();
    // A controller button goes to the dialog's focused key box, which shows it as text.
    f.controllerButtonPressed(0x00020ABC, 4);
    EXPECT_EQ(box->text(), "[0002:0ABC] B4");

    dialog->saveButton()->click();
    // The saved dialog is deleted later; processing deferred deletes clears the window's pointer.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(f.hotkeyDialog(), nullptr);
    EXPECT_TRUE(f.adjustableParameters().notifyActive());
    // The button captured in the box is now the output limit's increase binding.
    EXPECT_EQ(f.adjustableParameters().parameter(BRAKEOUTLIMIT).increase, KeyType::button(0x00020ABC, 4));
    releaseCtrlF5();
    // Notifications are back on: the release lowers brake force by 1.0 to 99.0.
    EXPECT_DOUBLE_EQ(f.ui.brakeMaxForce->value(), 99.0);
    // A button press with no dialog open must be handled without one.
    f.controllerButtonPressed(0x00020ABC, 4);  // no dialog to take it
}

TEST_F(OverlayAndDialogTest, APadPressReachesTheOpenDialogAndAdjustsNothing) {
    HotkeyServices services = HotkeyServices::detached();
    services.controllers = ControllerEnvironment::simulated(1);
    const auto pad = services.controllers.simulatedPads[0];
    MainForm& f = start(1, std::move(services));
    auto& unit = *environment.simulatedUnits[0];
    ASSERT_TRUE(pumpUntil([&] { return allConfigured(); }));
    // The same model number as bindings use: productId * 65536 + vendorId.
    const uint32_t pvid = pad->model().productId * 65536u + pad->model().vendorId;
    f.adjustableParameters().setIncreaseKey(EXP_THRL, KeyType::button(pvid, 3));

    f.ui.hotkeysButton->click();
    HotkeyDialog* dialog = f.hotkeyDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    QLineEdit* box = dialog->row(BRAKEOUTLIMIT).decrease;
    box->setFocus();
    const size_t before = mark(unit);
    // The pad's button 3 is bound to raise the throttle exponent, but with the dialog open it goes
    // into the focused box instead.
    ASSERT_TRUE(pad->press({3}));
    const QString captured = QString::fromStdString(KeyType::button(pvid, 3).toString());
    ASSERT_TRUE(waitUntil([&] {
        QApplication::processEvents();
        return box->text() == captured;
    })) << box->text().toStdString();
    // The captured press sends nothing and leaves the exponent at 0.0.
    EXPECT_TRUE(framesSince(unit, before).empty());
    EXPECT_DOUBLE_EQ(f.ui.throttleExponent->value(), 0.0);
}

TEST_F(OverlayAndDialogTest, TheDialogSaysWhyNoKeyIsSeenOnlyWhenNoneIs) {
    const std::string reason =
        "Keyboard hotkeys are unavailable: there is no X display. Controller buttons still work.";
    // An observer that cannot see keys gives its reason, which the dialog shows.
    MainForm& f = start(
        0, {std::make_unique<UnavailableKeyObserver>(reason), std::make_unique<MemoryPreferencesStore>()});
    f.ui.hotkeysButton->click();
    ASSERT_NE(f.hotkeyDialog(), nullptr);
    const QList<QLabel*> notices = f.hotkeyDialog()->findChildren<QLabel*>("keyboardNotice");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.front()->text().toStdString(), reason);
    // The dialog is saved and deleted before the window is replaced.
    f.hotkeyDialog()->saveButton()->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    form.reset();
    // With an observer that sees keys the dialog has no notice label at all.
    MainForm& seeing = startWithKeys(0);
    seeing.ui.hotkeysButton->click();
    EXPECT_TRUE(seeing.hotkeyDialog()->findChildren<QLabel*>("keyboardNotice").isEmpty());
}

TEST_F(HotkeyTest, TheDesktopIsToldTheBoundKeysAtStartAndAgainWhenTheDialogCloses) {
    AdjustableParameters bound;
    bound.setDecreaseKey(MAXBRAKEFORCE, kCtrlF5);
    // A controller button binding is not passed to the desktop; only keys are.
    bound.setIncreaseKey(EXP_THRL, KeyType::button(0x0abc0002, 3));  // a button is no desktop's key
    MemoryPreferencesStore seed;
    Preferences(bound, seed).save();
    // The observer is told the bound keys as soon as the window starts, with their text and the
    // parameter they drive.
    MainForm& f = startWithKeys(0, seed.values);
    const std::vector<WantedKey> atStart = {
        {{0x74, false, true, false}, "CTRL + F5", "Maximum Brake force, reduce"}};
    EXPECT_EQ(keys_->wantedKeys, atStart);

    // The observer's notice is set before the dialog opens and is shown in it.
    keys_->notice =
        "While a Wayland window has the focus:\nCTRL + F5 (Maximum Brake force, reduce): accepted by "
        "the desktop.";
    f.ui.hotkeysButton->click();
    HotkeyDialog* dialog = f.hotkeyDialog();
    ASSERT_NE(dialog, nullptr);
    const QList<QLabel*> notices = dialog->findChildren<QLabel*>("keyboardNotice");
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.front()->text().toStdString(), keys_->notice);
    // A binding changed while the dialog is open is told to the desktop only when the dialog is
    // saved.
    f.adjustableParameters().setIncreaseKey(BRAKEOUTLIMIT, KeyType::key(true, false, false, 'A'));
    dialog->saveButton()->click();
    // The new list of keys reaches the observer through the event loop.
    QApplication::processEvents();
    const std::vector<WantedKey> afterDialog = {
        {{0x74, false, true, false}, "CTRL + F5", "Maximum Brake force, reduce"},
        {{'A', true, false, false}, "ALT + A", "Brake Output Limit, increase"}};
    EXPECT_EQ(keys_->wantedKeys, afterDialog);
}

TEST_F(MainFormTest, AMinimisedWindowShowsTheLatestDataRateWhenItComesBack) {
    MainForm& f = start(0);
    f.show();
    f.setDataRateText("Data per second: 1000");
    EXPECT_EQ(f.ui.dataRateLabel->text(), "Data per second: 1000");
    f.showMinimized();
    ASSERT_TRUE(f.isMinimized());
    f.setDataRateText("Data per second: 990");
    f.setDataRateText("Data per second: 1001");
    // While minimised the label is not updated, so the rate set before minimising remains.
    EXPECT_EQ(f.ui.dataRateLabel->text(), "Data per second: 1000") << "not laid out while minimised";
    f.showNormal();
    // On restore the label takes the latest rate and is resized to fit it.
    EXPECT_EQ(f.ui.dataRateLabel->text(), "Data per second: 1001");
    EXPECT_EQ(f.ui.dataRateLabel->size(), f.ui.dataRateLabel->sizeHint());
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
    // The window's own first pass sets firstSearch without a pass run by hand.
    ASSERT_TRUE(eventsUntil([] { return Global::firstSearch; })) << "the first pass searched for units";

    auto unit = plug(1000);  // the backend announces it
    // The arriving unit is found, identified and configured with no pass run by the test.
    ASSERT_TRUE(eventsUntil([&] { return allConfigured(); })) << "found, identified and loaded";
    ASSERT_TRUE(eventsUntil([&] {
        const QString rate = f.ui.dataRateLabel->text();
        // A rate other than 0 shows that the unit's value reports are being counted.
        return rate.startsWith("Data per second: ") && rate != "Data per second: 0";
    })) << "its values reports are counted";

    environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(1));
    unit->disconnect();
    // The unit's failed I/O makes the window drop it by itself.
    ASSERT_TRUE(eventsUntil([] { return Global::deviceList.empty(); })) << "the failed unit is dropped";
    EXPECT_TRUE(f.ui.familyTabs->isHidden());
    // With no unit left the rate label must return to 0.
    EXPECT_TRUE(eventsUntil([&] { return f.ui.dataRateLabel->text() == "Data per second: 0"; }))
        << "with no unit the rate still reads 0";
}

}  // namespace
