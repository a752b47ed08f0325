/*
 * Exercises HotkeyDialog over a live AdjustableParameters table and a Preferences object backed by
 * an in-memory store. Before each dialog opens, the fixture binds F7 to MAXBRAKEFORCE's decrease
 * key and records every notification the parameters send. Tests drive the dialog with real key
 * events through QTest. They check what a key box shows while its edit is pending, and that a
 * binding reaches the parameters only once the focus leaves the box. They also cover how typed
 * steps are parsed or refused, the layout and tab order, controller-button capture, and writing
 * bindings to the store and to GNOME's own keyfile-backed settings. Most tests need the dialog to
 * be the active window, because focus and key delivery depend on it.
 */
#include "hotkey_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "recording_message_sink.h"

namespace {

// The box shows this binding as "F7".
const KeyType kF7 = KeyType::key(false, false, false, 0x76);

class HotkeyDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Bound before the dialog is built, so the dialog must read existing bindings when it
        // opens, as the layout test checks.
        parameters.setDecreaseKey(MAXBRAKEFORCE, kF7);
        // Each entry pairs the parameter type with the reason, so tests can assert both which
        // binding fired and why.
        parameters.addNotifyCallback(
            [this](const AdjustableParameter& p, AdjustmentReason r) { notified.emplace_back(p.type, r); });
    }

    // A non-empty keyboardProblem makes the dialog add a notice label; the empty default adds
    // none.
    HotkeyDialog& open(const QString& keyboardProblem = {}) {
        // Assigning destroys any dialog an earlier open() made, after the new one is built.
        dialog = std::make_unique<HotkeyDialog>(parameters, preferences, messages, keyboardProblem);
        dialog->show();
        dialog->activateWindow();
        // EXPECT rather than ASSERT, so a reference is still returned; the focus checks that
        // follow will then fail on their own.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return *dialog;
    }

    // The default row is MAXBRAKEFORCE, the one the fixture bound to F7.
    QLineEdit* decreaseBox(KeyEventType type = MAXBRAKEFORCE) { return dialog->row(type).decrease; }

    // Leaving a box ends its edit, as the user does by clicking elsewhere.
    void leave() { dialog->saveButton()->setFocus(); }

    AdjustableParameters parameters;
    MemoryPreferencesStore store;
    // Declared after parameters and store, so both already exist when Preferences is built from
    // them.
    Preferences preferences{parameters, store};
    RecordingMessageSink messages;
    // Declared after the objects it refers to, so it is destroyed before them.
    std::unique_ptr<HotkeyDialog> dialog;
    std::vector<std::pair<KeyEventType, AdjustmentReason>> notified;
};

TEST_F(HotkeyDialogTest, IsLaidOutWithTheControlsOfEveryRowAndTheSaveButtonFocused) {
    HotkeyDialog& d = open();
    EXPECT_EQ(d.windowTitle(), "Controls and Overlay configuration");
    EXPECT_EQ(d.size(), QSize(1100, 581));
    EXPECT_FALSE(d.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(d.saveButton()->objectName(), "bt_saveexit");
    EXPECT_EQ(d.saveButton()->text(), "Save && Exit");  // one ampersand shown, no access key
    EXPECT_EQ(d.saveButton()->geometry(), QRect(12, 537, 154, 32));
    EXPECT_EQ(QApplication::focusWidget(), d.saveButton());

    // The names are listed in KeyEventType order, because index i is cast to the enum below.
    const char* const bases[] = {"_maxbrakeforce_", "_brakeoutputlimit_", "_expthrotle_", "_expbrake_",
                                 "_expclutch_",     "_opclutchUD_",       "_opclutchLR_"};
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        SCOPED_TRACE(bases[i]);
        const HotkeyDialog::Row& r = d.row(static_cast<KeyEventType>(i));
        const QString base = bases[i];
        // Rows are 38 pixels apart from y = 50: row 0 is at 50 and row 6 is at 278.
        const int y = 50 + 38 * i;
        EXPECT_EQ(r.decrease->objectName(), "tb" + base + "DEC");
        EXPECT_EQ(r.decrease->geometry(), QRect(335, y, 119, 20));
        EXPECT_EQ(r.increase->objectName(), "tb" + base + "INC");
        EXPECT_EQ(r.increase->geometry(), QRect(514, y, 119, 20));
        EXPECT_EQ(r.step->objectName(), "tb" + base + "VAL");
        EXPECT_EQ(r.step->geometry(), QRect(676, y, 93, 20));
        EXPECT_EQ(r.show->objectName(), "cb" + base + "ISD");
        EXPECT_EQ(r.show->text(), "Show on Overlay");
        EXPECT_EQ(r.show->pos(), QPoint(808, y));
        EXPECT_EQ(r.sound->objectName(), "cb" + base + "SN");
        EXPECT_EQ(r.sound->text(), "Sound Notify");
        EXPECT_EQ(r.sound->pos(), QPoint(917, y));
        EXPECT_LT(r.show->geometry().right(), r.sound->x()) << "the flag texts run into each other";
        EXPECT_EQ(r.caption->pos(), QPoint(36, y));
        // Only rows whose type comes no later than EXP_THRL in the enum start with Show on Overlay
        // checked.
        EXPECT_EQ(r.show->isChecked(), i <= EXP_THRL);
        // A step shows in hundredths of what is stored: the default reads "1".
        EXPECT_EQ(r.step->text(), "1");
    }
    EXPECT_EQ(d.row(MAXBRAKEFORCE).caption->text(), "Maximum Brake force");
    EXPECT_EQ(d.row(OPCLT_LFRG).caption->text(), "Clutch curve One Point Horizontal");
    EXPECT_EQ(decreaseBox()->text(), "F7");
    EXPECT_EQ(d.findChild<QLabel*>("keyboardNotice"), nullptr);
}

TEST_F(HotkeyDialogTest, TabsThroughTheButtonThenColumnByColumn) {
    HotkeyDialog& d = open();
    // Focus order: the save button, then the whole decrease column top to bottom, the increase
    // column, then the show, step and sound columns. The show column comes before the steps even
    // though the steps lie further left.
    std::vector<QWidget*> expected{d.saveButton()};
    for (auto column : {&HotkeyDialog::Row::decrease, &HotkeyDialog::Row::increase}) {
        for (int i = 0; i < kKeyEventTypeCount; ++i) {
            expected.push_back(d.row(static_cast<KeyEventType>(i)).*column);
        }
    }
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        expected.push_back(d.row(static_cast<KeyEventType>(i)).show);
    }
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        expected.push_back(d.row(static_cast<KeyEventType>(i)).step);
    }
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        expected.push_back(d.row(static_cast<KeyEventType>(i)).sound);
    }
    // Starts at 1 because the save button already holds the focus after open().
    for (size_t i = 1; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i]->objectName().toStdString());
        // Each Tab goes to whatever has the focus, so a key box must pass Tab on instead of
        // capturing it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]);
    }
}

TEST_F(HotkeyDialogTest, CapturesAKeyWithTheModifiersHeldAndStoresItOnLeaving) {
    open();
    QLineEdit* box = decreaseBox(EXP_BRK);
    box->setFocus();
    QTest::keyPress(box, Qt::Key_Shift, Qt::ShiftModifier);
    QTest::keyPress(box, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    // Pressing a modifier key alone leaves the box empty.
    EXPECT_EQ(box->text(), "");  // modifiers alone wait for their key
    QTest::keyPress(box, Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);
    // Modifiers are written CTRL before SHIFT, even though Shift was pressed first.
    EXPECT_EQ(box->text(), "CTRL + SHIFT + F5");
    QTest::keyRelease(box, Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::keyRelease(box, Qt::Key_Control, Qt::ShiftModifier);
    QTest::keyRelease(box, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_TRUE(parameters.parameter(EXP_BRK).decrease.isEmpty()) << "stored before leaving";

    leave();
    // Set against the texts shown in this file, key()'s three flags run alt, ctrl, shift, followed
    // by the key code.
    EXPECT_EQ(parameters.parameter(EXP_BRK).decrease, KeyType::key(false, true, true, 0x74));
    EXPECT_EQ(box->text(), "CTRL + SHIFT + F5");
}

TEST_F(HotkeyDialogTest, ALaterPressReplacesThePendingKeyAndTypingNeverEntersTheBox) {
    open();
    QLineEdit* box = dialog->row(BRAKEOUTLIMIT).increase;
    box->setFocus();
    // Alt+5 is captured first and then replaced by the later plain Q; the letter is shown
    // upper-case and is never typed into the box as text.
    QTest::keyClick(box, Qt::Key_5, Qt::AltModifier);
    QTest::keyClicks(box, "q");
    EXPECT_EQ(box->text(), "Q");
    leave();
    EXPECT_EQ(parameters.parameter(BRAKEOUTLIMIT).increase, KeyType::key(false, false, false, 'Q'));
}

TEST_F(HotkeyDialogTest, EscapeRestoresTheBindingAndDeleteClearsIt) {
    open();
    QLineEdit* box = decreaseBox();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F5);
    EXPECT_EQ(box->text(), "F5");
    // Escape drops the pending F5, brings back the stored F7 and moves the focus to the save
    // button.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), dialog->saveButton());
    EXPECT_EQ(box->text(), "F7");
    EXPECT_EQ(parameters.parameter(MAXBRAKEFORCE).decrease, kF7);
    EXPECT_TRUE(dialog->isVisible()) << "Escape closed the dialog";

    box->setFocus();
    // Delete takes effect at once, with no need to leave the box.
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_EQ(QApplication::focusWidget(), dialog->saveButton());
    EXPECT_EQ(box->text(), "");
    EXPECT_TRUE(parameters.parameter(MAXBRAKEFORCE).decrease.isEmpty());
}

TEST_F(HotkeyDialogTest, TabOnlyMovesOnAndBindsNothing) {
    open();
    QLineEdit* box = decreaseBox();
    box->setFocus();
    // Tab from one key box lands on the next box of the same column, as in the focus order above.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), decreaseBox(BRAKEOUTLIMIT));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(box->text(), "F7");
    EXPECT_EQ(parameters.parameter(MAXBRAKEFORCE).decrease, kF7);
    EXPECT_TRUE(parameters.parameter(BRAKEOUTLIMIT).decrease.isEmpty());
    EXPECT_EQ(decreaseBox(BRAKEOUTLIMIT)->text(), "");
}

TEST_F(HotkeyDialogTest, EscapeOrEnterOutsideAKeyBoxLeavesTheDialogOpen) {
    open();
    // Neither key closes the dialog; only the save button does.
    QTest::keyClick(dialog->saveButton(), Qt::Key_Escape);
    QTest::keyClick(dialog->row(EXP_THRL).step, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
}

// The stored step is in hundredths of the typed value; shown is the box's text after leaving;
// refused means one error message was expected.
struct StepCase {
    const char* typed;
    int32_t stored;
    const char* shown;
    bool refused;
};

TEST_F(HotkeyDialogTest, ParsesTypedStepsOnLeavingTheBox) {
    // Examples: "2.5" becomes 250. A comma is refused, and 100 stays, shown "1". "-1" is raised to
    // 0. Both "1e3" and "1e10" are capped at 10000. So is "21474837", even though times 100 it
    // passes the int32 maximum. NaN and Infinity are refused. The spaces around " 0.05 " are
    // dropped, giving 5.
    const StepCase cases[] = {
        {"2,5", 100, "1", true},       {"2.5", 250, "2.5", false},        {"-1", 0, "0", false},
        {"1e3", 10000, "100", false},  {"0.29", 29, "0.29", false},  // binary floating point: 28
        {"1e10", 10000, "100", false}, {"21474837", 10000, "100", false}, {"NaN", 100, "1", true},
        {"Infinity", 100, "1", true},  {" 0.05 ", 5, "0.05", false},
    };
    open();
    QLineEdit* box = dialog->row(EXP_CLT).step;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Every case starts from the same stored 100, so a refused entry is seen falling back to
        // "1".
        parameters.setStep(EXP_CLT, 100);
        messages.texts.clear();
        box->setFocus();
        // setText moves no focus; leave() is what triggers the parse.
        box->setText(c.typed);
        leave();
        EXPECT_EQ(parameters.parameter(EXP_CLT).step, c.stored);
        EXPECT_EQ(box->text(), c.shown);
        EXPECT_EQ(messages.texts, c.refused ? std::vector<std::string>{"Error: Enter a valid value!"}
                                            : std::vector<std::string>{});
    }
}

// The user switches to the game with a half-typed step: the message box waits until the user is
// back in the dialog and moves on, or closes it.
TEST_F(HotkeyDialogTest, AStepIsCheckedWhenTheFocusMovesOnOrAtSaveNotWhenAnotherWindowTakesOver) {
    const std::vector<std::string> refused{"Error: Enter a valid value!"};
    QWidget game;
    game.setWindowTitle("game");
    // Returns false when the window has not become active within qWaitFor's timeout.
    const auto switchTo = [](QWidget* window) {
        window->show();
        window->activateWindow();
        return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; });
    };
    open();
    QLineEdit* box = dialog->row(EXP_CLT).step;
    const auto typeInStep = [box](const QString& text) {
        box->setFocus();
        // Selecting first makes the typing replace the box's text.
        box->selectAll();
        QTest::keyClicks(box, text);
    };

    typeInStep("x");
    ASSERT_TRUE(switchTo(&game));
    EXPECT_TRUE(messages.texts.empty()) << "a message box came up in front of the game";
    // Losing the active window neither checks nor commits the step: "x" stays as typed.
    EXPECT_EQ(box->text(), "x");
    ASSERT_TRUE(switchTo(dialog.get()));
    EXPECT_EQ(QApplication::focusWidget(), box);
    EXPECT_TRUE(messages.texts.empty());
    // A focus move inside the dialog is what checks the step. "x" is refused and the box goes back
    // to the stored 100, shown "1".
    dialog->row(EXP_CLT).sound->setFocus();
    EXPECT_EQ(messages.texts, refused);
    EXPECT_EQ(box->text(), "1");

    messages.texts.clear();
    typeInStep("2.5");
    ASSERT_TRUE(switchTo(&game));
    // While the game is active, "2.5" is still only text, and the stored step is unchanged.
    EXPECT_EQ(parameters.parameter(EXP_CLT).step, 100) << "taken before the user moved on";
    ASSERT_TRUE(switchTo(dialog.get()));
    dialog->row(EXP_BRK).step->setFocus();
    EXPECT_EQ(parameters.parameter(EXP_CLT).step, 250);
    EXPECT_EQ(box->text(), "2.5");

    typeInStep("y");
    ASSERT_TRUE(switchTo(&game));
    EXPECT_TRUE(messages.texts.empty());
    // Save checks the pending step even with another window active. "y" is refused and the earlier
    // 250 is kept.
    dialog->saveButton()->click();
    EXPECT_EQ(messages.texts, refused);
    EXPECT_EQ(parameters.parameter(EXP_CLT).step, 250);
}

// The box says whose it is, and the user lands back in the refused step, ready to type over it.
TEST_F(HotkeyDialogTest, ARefusedStepIsNamedByTheDialogAndSelectedAgain) {
    open();
    QLineEdit* box = dialog->row(EXP_BRK).step;
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, "2,5");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(messages.texts, std::vector<std::string>{"Error: Enter a valid value!"});
    // The message box is captioned with the dialog's title.
    EXPECT_EQ(messages.captions, std::vector<std::string>{"Controls and Overlay configuration"});
    // Polled, because the focus returns to the refused box only after the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == box; }))
        << "the focus stayed in "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : "nothing");
    EXPECT_EQ(box->text(), "1");
    // All of the text is selected, so the next typing replaces it.
    EXPECT_EQ(box->selectedText(), "1");

    QTest::keyClicks(box, "2.5");
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(parameters.parameter(EXP_BRK).step, 250) << "the typing replaced the selected text";
    // The second Tab raised no further message.
    EXPECT_EQ(messages.texts.size(), 1u);
}

TEST_F(HotkeyDialogTest, ShowsAStoredStepAboveTheRangeUntilItIsEdited) {
    AdjustableParameter stored = parameters.parameter(EXP_BRK);
    stored.step = 20000;
    parameters.restore(stored);
    // 20000 is above the 10000 the parser allows, but it is shown as "200" rather than capped,
    // because nothing has been edited.
    open();
    EXPECT_EQ(dialog->row(EXP_BRK).step->text(), "200");
}

TEST_F(HotkeyDialogTest, ControllerButtonsAreCapturedOnlyIntoTheFocusedKeyBox) {
    open();
    // The box shows this value's high and low 16 bits in hex, "0002" and "0ABC".
    const uint32_t pvid = 0x00020ABC;
    // With the save button focused, the press binds nothing.
    dialog->controllerButtonPressed(pvid, 3);  // the button has the focus
    QLineEdit* step = dialog->row(OPCLT_UPDW).step;
    step->setFocus();
    dialog->controllerButtonPressed(pvid, 3);
    // A step box ignores controller buttons.
    EXPECT_EQ(step->text(), "1");

    QLineEdit* box = dialog->row(OPCLT_UPDW).increase;
    box->setFocus();
    dialog->controllerButtonPressed(pvid, 3);
    EXPECT_EQ(box->text(), "[0002:0ABC] B3");
    leave();
    EXPECT_EQ(parameters.parameter(OPCLT_UPDW).increase, KeyType::button(pvid, 3));
    // Only the focused box took the button; the same row's decrease stays empty.
    EXPECT_TRUE(parameters.parameter(OPCLT_UPDW).decrease.isEmpty());
}

TEST_F(HotkeyDialogTest, FlagsGoIntoTheTableAndShowTellsTheOverlay) {
    open();
    // Checkboxes write into the parameters at once, without leaving them. Only the show flag
    // notifies, with reason Show; the sound change sends nothing.
    dialog->row(OPCLT_LFRG).show->setChecked(true);
    dialog->row(MAXBRAKEFORCE).sound->setChecked(false);
    EXPECT_TRUE(parameters.parameter(OPCLT_LFRG).showOnOverlay);
    EXPECT_FALSE(parameters.parameter(MAXBRAKEFORCE).playSound);
    EXPECT_EQ(notified, (decltype(notified){{OPCLT_LFRG, AdjustmentReason::Show}}));
}

TEST_F(HotkeyDialogTest, BindingsRestWhileOpenAndWorkAtOnceAfterSaveAndExit) {
    const KeyRelease f7{0x76, false, false, false};
    open();
    // While the dialog is open, notifications are off, so a bound key release does nothing.
    EXPECT_FALSE(parameters.notifyActive());
    parameters.handleKeyRelease(f7);
    EXPECT_TRUE(notified.empty());

    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(parameters.notifyActive());
    // After Save && Exit, the same F7 release decreases MAXBRAKEFORCE at once.
    parameters.handleKeyRelease(f7);
    EXPECT_EQ(notified, (decltype(notified){{MAXBRAKEFORCE, AdjustmentReason::Decrease}}));

    decreaseBox()->setFocus();
    dialog->controllerButtonPressed(0x00020ABC, 3);  // nothing has the focus in a closed dialog
    EXPECT_EQ(parameters.parameter(MAXBRAKEFORCE).decrease, kF7);
    EXPECT_EQ(decreaseBox()->text(), "F7");
}

TEST_F(HotkeyDialogTest, ClosingWritesTheStoreWithWhatTheBoxBeingEditedHolds) {
    open();
    dialog->row(EXP_THRL).step->setFocus();
    // The step is committed when the focus moves to the increase box two lines below. The key
    // captured there is still pending when Save is clicked.
    dialog->row(EXP_THRL).step->setText("0.57");
    QLineEdit* box = dialog->row(EXP_THRL).increase;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier);
    dialog->saveButton()->click();  // the box still has the focus
    ASSERT_TRUE(store.values.has_value());
    EXPECT_TRUE(store.values->contains("Key_EXP_THRL"));

    AdjustableParameters reloaded;
    // A fresh table and Preferences over the same store, so what load() returns comes only from
    // what was written.
    Preferences readBack(reloaded, store);
    readBack.load();
    EXPECT_EQ(reloaded.parameter(EXP_THRL).increase, KeyType::key(true, true, false, 0x26));
    // 0.57 times 100 in binary floating point is just under 57, so 57 here shows the value is
    // rounded rather than truncated.
    EXPECT_EQ(reloaded.parameter(EXP_THRL).step, 57);
    EXPECT_EQ(reloaded.parameter(MAXBRAKEFORCE).decrease, kF7);

    // Built without a keyboard problem and without being shown; the rows are filled from the
    // reloaded table.
    HotkeyDialog again(reloaded, readBack, messages);
    EXPECT_EQ(again.row(EXP_THRL).increase->text(), "CTRL + ALT + Up");
    EXPECT_EQ(again.row(EXP_THRL).step->text(), "0.57");
}

TEST_F(HotkeyDialogTest, SaysOnceWhyNoKeyIsSeen) {
    open("Keyboard hotkeys are unavailable: there is no X display. Controller buttons still work.");
    const QList<QLabel*> notices = dialog->findChildren<QLabel*>("keyboardNotice");
    // Exactly one notice, however the dialog is built.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.front()->isVisible());
    EXPECT_TRUE(notices.front()->text().startsWith("Keyboard hotkeys are unavailable"));
}

// On GNOME under Wayland the keyboard bindings become GNOME's own shortcuts running `tunewell
// step`, into a settings store of the test's own; controller buttons stay the program's. Elsewhere
// nothing is offered.
TEST_F(HotkeyDialogTest, OffersGnomesOwnShortcutsOnGnomeUnderWaylandOnly) {
    QProcess schema;
    schema.start("gsettings", {"list-keys", "org.gnome.settings-daemon.plugins.media-keys"});
    // The rest needs gsettings and the media-keys schema with custom keybindings, so the test is
    // skipped without them.
    if (!schema.waitForFinished() || !schema.readAllStandardOutput().contains("custom-keybindings")) {
        GTEST_SKIP() << "gsettings or GNOME's media-keys settings schema is not installed";
    }
    open();
    // Before the variables below are set, the dialog offers no desktop shortcuts.
    EXPECT_EQ(dialog->desktopShortcutsButton(), nullptr) << "offered off GNOME";
    dialog.reset();

    QTemporaryDir home;
    // A GNOME desktop under Wayland, with GSettings on its keyfile backend inside a temporary
    // config home, so the shortcuts are written there and not into the user's own settings.
    const std::pair<const char*, QByteArray> variables[] = {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
                                                            {"WAYLAND_DISPLAY", "wayland-0"},
                                                            {"XDG_CONFIG_HOME", home.path().toLocal8Bit()},
                                                            {"GSETTINGS_BACKEND", "keyfile"}};
    // Set before open(), because the dialog decides when it is built whether to offer the button.
    for (const auto& [name, value] : variables) {
        qputenv(name, value);
    }
    // EXP_BRK's increase gets Ctrl+F8 and EXP_CLT's a controller button, next to the fixture's F7.
    parameters.setIncreaseKey(EXP_BRK, KeyType::key(false, true, false, 0x77));
    parameters.setIncreaseKey(EXP_CLT, KeyType::button(0x0ABC0002, 3));
    open();
    ASSERT_NE(dialog->desktopShortcutsButton(), nullptr);
    dialog->desktopShortcutsButton()->click();
    // Reads one key of a relocatable custom-keybinding at the given path; gsettings prints string
    // values in single quotes.
    const auto get = [](const QString& path, const char* key) {
        QProcess process;
        process.start("gsettings",
                      {"get", "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:" + path, key});
        process.waitForFinished();
        return QString::fromUtf8(process.readAllStandardOutput().trimmed());
    };
    // The exported shortcuts take numbered slots from 0.
    const QString first =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvane-tunewell-0/";
    const QString second =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvane-tunewell-1/";
    const QString third =
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quorvane-tunewell-2/";
    // Slot 0 holds the fixture's F7 on the maximum brake force decrease.
    EXPECT_EQ(get(first, "binding"), "'F7'");
    EXPECT_TRUE(get(first, "command").endsWith("tunewell step brake.maximum-brake-force down'"))
        << get(first, "command").toStdString();
    EXPECT_EQ(get(second, "binding"), "'<Control>F8'");
    EXPECT_TRUE(get(second, "command").endsWith("tunewell step brake.exponential up'"));
    // The third slot's binding stays empty: controller buttons are not handed to the desktop.
    EXPECT_EQ(get(third, "binding"), "''") << "a controller button went to the desktop";
    ASSERT_EQ(messages.texts.size(), 1u);
    // Only the two keyboard bindings are counted.
    EXPECT_TRUE(QString::fromStdString(messages.texts[0]).startsWith("2 keys are now GNOME shortcuts"))
        << messages.texts[0];
    for (const auto& [name, value] : variables) {
        qunsetenv(name);
    }
}

}  // namespace
