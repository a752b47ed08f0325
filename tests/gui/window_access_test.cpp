/*
 * Checks how the window reports units and game controllers that the simulated backends refuse to
 * open with a given errno. The fixture records every debug-output line and removes its sink before
 * the base teardown. Permission errors (EACCES, EPERM) replace the connect checklist with an
 * explanation and an install command, and the unit appears once the refusal is lifted and arrival
 * is announced. Other errors show only in the debug output. The hotkey dialog names only
 * controllers that cannot be read.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <cerrno>

#include "debug_output.h"
#include "hotkey_dialog.h"
#include "main_form_rig.h"
#include "unit_access.h"

namespace {

// A window whose backends refuse to open what the test says, as the kernel does for a node the
// user may not open; the debug output is recorded.
class WindowAccessTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        // The sink captures this, so it is set after the base setup and cleared before the base
        // teardown; no line reaches debugLines outside the test's lifetime.
        DebugOutput::setSink([this](const std::string& line) { debugLines.push_back(line); });
    }
    void TearDown() override {
        DebugOutput::setSink({});
        MainFormTest::TearDown();
    }

    // A substring match, so a check passes if any recorded line contains the text anywhere.
    bool debugLineSays(const std::string& text) const {
        return std::any_of(debugLines.begin(), debugLines.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    const std::string unitPath = HidEnvironment::simulatedPath(1);
    std::vector<std::string> debugLines;
};

TEST_F(WindowAccessTest, ARefusedUnitIsExplainedWhereTheHintStandsAndAppearsOnceItMayBeOpened) {
    // Both errno values must give the same permission-denied explanation; each pass opens a fresh
    // window and tears everything down at the end.
    for (const int error : {EACCES, EPERM}) {
        SCOPED_TRACE(error);
        plug();
        environment.simulatedBackend->refuseOpen(unitPath, error);
        MainForm& f = start(0);
        // One pump lets the window try the plugged unit and be refused.
        f.pump().pumpOnce();

        const QString hint = f.ui.connectHint->text();
        EXPECT_TRUE(f.ui.familyTabs->isHidden());
        EXPECT_FALSE(f.ui.connectHint->isHidden());
        EXPECT_TRUE(hint.contains(QString::fromStdString("The Korvix unit at " + unitPath +
                                                         " cannot be opened: permission denied.")))
            << hint.toStdString();
        EXPECT_TRUE(hint.contains(QLatin1String(kUdevRuleInstallCommand)));
        EXPECT_TRUE(hint.contains(QStringLiteral("Debian package quorvane-tunewell")));
        EXPECT_TRUE(hint.contains(QStringLiteral("Then unplug the unit and plug it in again.")));
        EXPECT_TRUE(f.ui.connectChecklist->isHidden()) << "the explanation stands in for the checklist";
        EXPECT_TRUE(debugLineSays("Cannot open the unit at " + unitPath + ": "))
            << "the debug output says so too";
        EXPECT_TRUE(debugLineSays(kUdevRuleInstallCommand));

        // The user installs the rule and plugs the unit in again: udev announces it.
        environment.simulatedBackend->refuseOpen(unitPath, 0);
        environment.simulatedBackend->announceArrival();
        ASSERT_TRUE(pumpUntil([&] { return allConfigured(); })) << "the page appears without a restart";
        EXPECT_FALSE(f.ui.familyTabs->isHidden());
        EXPECT_EQ(f.ui.connectHint->text(), "Please connect a Quorvane device to computer.");

        // Window, globals, stop signal, environment and recorded lines are all reset, so the next
        // errno starts as if the program had just begun.
        form.reset();
        Global::reset();
        HidDevice::clearStopSignal();
        environment = HidEnvironment::simulated(0, 0);
        debugLines.clear();
    }
}

TEST_F(WindowAccessTest, OtherFailuresAreToldApartInTheDebugOutputOnly) {
    const struct {
        int error;
        const char* line;
    } cases[] = {
        {EBUSY, "Device or resource busy (EBUSY)"},
        {ENODEV, "No such device (ENODEV)"},
        {EIO, "Input/output error (EIO)"},
    };
    plug();
    MainForm& f = start(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        debugLines.clear();
        environment.simulatedBackend->refuseOpen(unitPath, c.error);
        // findNewDevice retries the open in the same window for each errno; the hint keeps its
        // default text throughout.
        f.pump().findNewDevice();
        EXPECT_TRUE(debugLineSays("Cannot open the unit at " + unitPath + ": " + c.line));
        EXPECT_EQ(f.ui.connectHint->text(), "Please connect a Quorvane device to computer.");
    }
}

TEST_F(WindowAccessTest, OnlyAControllerThatCannotBeReadIsNamedInTheHotkeyDialog) {
    HotkeyServices hotkeys = HotkeyServices::detached();
    SimulatedControllerBackend& pads = *hotkeys.controllers.simulatedBackend;
    pads.plug("/dev/input/event7", kSimulatedGamePad);
    pads.plug("/dev/input/event8", kSimulatedWheel);
    // Only event8 is refused; event7 stays readable and must not be named.
    pads.refuseOpen("/dev/input/event8", EACCES);
    MainForm& f = start(0, std::move(hotkeys));

    f.ui.hotkeysButton->click();
    ASSERT_NE(f.hotkeyDialog(), nullptr);
    const QList<QLabel*> notices = f.hotkeyDialog()->findChildren<QLabel*>("keyboardNotice");
    ASSERT_EQ(notices.size(), 1);
    const QString notice = notices.front()->text();
    EXPECT_TRUE(
        notice.contains(QStringLiteral("The game controller \"Simulated pad /dev/input/event8\" "
                                       "(/dev/input/event8) cannot be read: permission denied.")))
        << notice.toStdString();
    EXPECT_FALSE(notice.contains(QStringLiteral("event7"))) << "a readable controller is never named";
    f.hotkeyDialog()->saveButton()->click();
    // Runs pending deferred deletions, so a dialog that the save closed with deleteLater is gone
    // before the next click opens one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Readable after all: nothing left to say.
    pads.refuseOpen("/dev/input/event8", 0);
    pads.unplug("/dev/input/event8");
    pads.plug("/dev/input/event8", kSimulatedWheel);
    f.controllerInput().backend().processHotplug();
    f.ui.hotkeysButton->click();
    EXPECT_TRUE(f.hotkeyDialog()->findChildren<QLabel*>("keyboardNotice").isEmpty());
    f.hotkeyDialog()->saveButton()->click();
}

}  // namespace
