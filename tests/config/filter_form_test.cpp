/*
 * Tests the load-filter dialog: its fixed layout and labels, that each check box maps to exactly
 * one flag of LoadSelection, its Tab order, and how the modal askLoadSelection answers. A table of
 * member pointers, kBoxes, drives most tests. describe turns a selection into text so gtest can
 * compare two selections and print where they differ. The modal tests arm a zero-delay timer
 * before entering the dialog, so the scripted actions run from inside its event loop once it is
 * the active modal widget.
 */
#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QFontInfo>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include "filter_form.h"
#include "group_box_frames.h"
#include "main_form_ui.h"
#include "settings_test_support.h"

namespace {

// Lists each set flag pedal by pedal; for example, a selection with every flag set except the
// brake limit gives "clutch min max adj | brake min max adj | throttle min max adj ".
std::string describe(const LoadSelection& s) {
    // Covers only the three flags every PedalSelection has, so the brake's output limit is
    // appended separately below.
    const auto pedal = [](const PedalSelection& p) {
        return std::string(p.loadStartDeadZone ? "min " : "") + (p.loadEndDeadZone ? "max " : "") +
               (p.loadCurve ? "adj " : "");
    };
    return "clutch " + pedal(s.clutch) + "| brake " + pedal(s.brake) +
           (s.brake.loadOutputLimit ? "limit " : "") + "| throttle " + pedal(s.throttle);
}

// One row per check box: the member pointer to reach it on a form, its expected label, and a
// mutator that clears the single flag that box controls.
struct BoxCase {
    QCheckBox* FilterForm::*box;
    const char* text;
    std::function<void(LoadSelection&)> clear;  // the one flag the box gives
};

// Rows run clutch, brake, throttle; the Maximum Brake Force box drives the brake's loadEndDeadZone
// flag, so the table has no brake Endpoint deadzone row.
const BoxCase kBoxes[] = {
    {&FilterForm::clutchStartDeadZone, "Startpoint deadzone",
     [](LoadSelection& s) { s.clutch.loadStartDeadZone = false; }},
    {&FilterForm::clutchEndDeadZone, "Endpoint deadzone",
     [](LoadSelection& s) { s.clutch.loadEndDeadZone = false; }},
    {&FilterForm::clutchCurve, "Adjusment", [](LoadSelection& s) { s.clutch.loadCurve = false; }},
    {&FilterForm::brakeStartDeadZone, "Startpoint deadzone",
     [](LoadSelection& s) { s.brake.loadStartDeadZone = false; }},
    {&FilterForm::brakeMaxForce, "Maximum Brake Force",
     [](LoadSelection& s) { s.brake.loadEndDeadZone = false; }},
    {&FilterForm::brakeOutputLimit, "Brake Output Limit",
     [](LoadSelection& s) { s.brake.loadOutputLimit = false; }},
    {&FilterForm::brakeCurve, "Adjusment", [](LoadSelection& s) { s.brake.loadCurve = false; }},
    {&FilterForm::throttleStartDeadZone, "Startpoint deadzone",
     [](LoadSelection& s) { s.throttle.loadStartDeadZone = false; }},
    {&FilterForm::throttleEndDeadZone, "Endpoint deadzone",
     [](LoadSelection& s) { s.throttle.loadEndDeadZone = false; }},
    {&FilterForm::throttleCurve, "Adjusment", [](LoadSelection& s) { s.throttle.loadCurve = false; }},
};

// Equal minimum and maximum sizes keep the dialog from being resized; with every box ticked,
// selection() must equal a default-constructed LoadSelection.
TEST(FilterFormDialog, OpensFixedSizeWithEveryBoxTicked) {
    FilterForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Load config filter"));
    EXPECT_EQ(form.minimumSize(), QSize(514, 213));
    EXPECT_EQ(form.maximumSize(), QSize(514, 213));
    EXPECT_EQ(form.loadButton->text(), QStringLiteral("Load"));
    EXPECT_EQ(form.cancelButton->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.clutchGroup->title(), QStringLiteral("Clutch"));
    EXPECT_EQ(form.brakeGroup->title(), QStringLiteral("Brake"));
    EXPECT_EQ(form.throttleGroup->title(), QStringLiteral("Throttle"));
    for (const auto& c : kBoxes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ((form.*c.box)->text(), QString::fromLatin1(c.text));
        EXPECT_TRUE((form.*c.box)->isChecked());
    }
    EXPECT_EQ(describe(form.selection()), describe(LoadSelection{}));
}

// In the window's font "Maximum Brake Force" needs the group's last pixels: its letters end inside
// the frame line, while the box's margin for the focus mark reaches past it.
TEST(FilterFormDialog, EveryBoxTextFitsInsideItsGroup) {
    FilterForm form;
    for (const auto& c : kBoxes) {
        SCOPED_TRACE(c.text);
        const QCheckBox* box = form.*c.box;
        // Layout must give each box at least its preferred width, or its text would be cut.
        EXPECT_GE(box->width(), box->sizeHint().width());
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        // The contents rect is the label area after the indicator, in the box's own coordinates.
        const QRect label = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        // Adding box->x() moves into group coordinates, and the text's advance then gives the
        // first column past its last letter.
        const int textRight = box->x() + label.left() + box->fontMetrics().horizontalAdvance(box->text());
        // rect().right() is the group's last column, where the frame is drawn, so the text must
        // end strictly before it.
        EXPECT_LT(textRight, box->parentWidget()->rect().right()) << "the frame line is the last column";
    }
}

TEST(FilterFormDialog, UsesTheMainWindowsFontUnshrunk) {
    FilterForm form;
    QWidget window;
    MainFormUi ui;
    ui.setupUi(&window);
    // The dialog must carry the same font that MainFormUi's setupUi gives the main window.
    EXPECT_EQ(form.font(), window.font());
    EXPECT_DOUBLE_EQ(form.brakeMaxForce->font().pointSizeF(), 8.25);
    // QFontInfo reports the family actually resolved on this system, not only the one requested.
    EXPECT_EQ(QFontInfo(form.brakeMaxForce->font()).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(form.loadButton->font()).pointSizeF(), QFontInfo(window.font()).pointSizeF());
}

TEST(FilterFormDialog, GroupTitlesSitInTheTopFrameLine) {
    FilterForm form;
    // Shown first so the groups have real geometry before their titles are checked.
    form.show();
    for (const QGroupBox* group : {form.clutchGroup, form.brakeGroup, form.throttleGroup}) {
        expectTitleInTopFrameLine(group);
    }
}

TEST(FilterFormDialog, EachBoxClearsOnlyItsOwnFlag) {
    for (const auto& c : kBoxes) {
        SCOPED_TRACE(c.text);
        // A fresh form per row leaves only this one box unticked; click toggles it from ticked to
        // unticked as a user would.
        FilterForm form;
        (form.*c.box)->click();
        LoadSelection expected;
        c.clear(expected);
        EXPECT_EQ(describe(form.selection()), describe(expected));
    }
}

TEST(FilterFormDialog, AllBoxesClearedSelectsNothing) {
    FilterForm form;
    for (const auto& c : kBoxes) {
        (form.*c.box)->setChecked(false);
    }
    EXPECT_EQ(describe(form.selection()), describe(nothingSelected()));
}

// Note that the brake's Maximum Brake Force and Adjusment boxes come before its Output Limit,
// unlike the kBoxes order.
TEST(FilterFormDialog, TabGoesFromTheButtonsThroughThePedalsInOrder) {
    FilterForm form;
    const QWidget* expected[] = {
        form.loadButton,       form.cancelButton,          form.clutchStartDeadZone, form.clutchEndDeadZone,
        form.clutchCurve,      form.brakeStartDeadZone,    form.brakeMaxForce,       form.brakeCurve,
        form.brakeOutputLimit, form.throttleStartDeadZone, form.throttleEndDeadZone, form.throttleCurve};
    std::vector<const QWidget*> chain;
    const QWidget* w = form.loadButton;
    // A do-while records Load before moving on; the focus chain is circular, so the walk ends on
    // returning to Load.
    do {
        // Widgets that cannot take Tab focus, such as the group boxes, are skipped.
        if (w->focusPolicy() & Qt::TabFocus) {
            chain.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != form.loadButton);
    EXPECT_EQ(chain, std::vector<const QWidget*>(std::begin(expected), std::end(expected)));
}

// Runs the dialog modally as the loader does and acts on it once it is up.
std::optional<LoadSelection> askWhile(const std::function<void(FilterForm&)>& act) {
    // The zero timer fires once the dialog's own event loop is running, by which time the form is
    // the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<FilterForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
    // No parent widget is given; an empty optional is the cancelled answer.
    return FilterForm::askLoadSelection(nullptr);
}

TEST(FilterFormDialog, LoadGivesTheTickedBoxes) {
    const auto answer = askWhile([](FilterForm& form) {
        form.brakeOutputLimit->click();
        form.loadButton->click();
    });
    ASSERT_TRUE(answer.has_value());
    LoadSelection expected;
    // The only cleared flag is the one the clicked box controls; every other box stays ticked.
    expected.brake.loadOutputLimit = false;
    EXPECT_EQ(describe(*answer), describe(expected));
}

TEST(FilterFormDialog, CancelOrCloseBoxCancels) {
    // The Cancel button and closing the window must both give no selection.
    const std::function<void(FilterForm&)> ways[] = {
        [](FilterForm& form) { form.cancelButton->click(); },
        [](FilterForm& form) { form.close(); },
    };
    for (const auto& way : ways) {
        EXPECT_FALSE(askWhile(way).has_value());
    }
}

// Focus starts where the Tab order does, with its mark, so a first Space cannot untick a box.
TEST(FilterFormDialog, FocusStartsOnLoad) {
    const auto answer = askWhile([](FilterForm& form) {
        // Waiting for activation ensures focus has been assigned before it is checked.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(QApplication::focusWidget(), form.loadButton);
        EXPECT_TRUE(form.loadButton->hasFocus());
        // Space on the focused push button presses Load, so the answer is the untouched,
        // all-ticked selection.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    ASSERT_TRUE(answer.has_value()) << "Space pressed \"Load\"";
    EXPECT_EQ(describe(*answer), describe(LoadSelection{}));
}

TEST(FilterFormDialog, EscapeDoesNotCloseIt) {
    const auto answer = askWhile([](FilterForm& form) {
        // Sent straight to the dialog, where a QDialog by default would reject on Escape; the form
        // staying visible and the later Load still giving an answer shows the key was ignored.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &escape);
        EXPECT_TRUE(form.isVisible());
        form.loadButton->click();
    });
    EXPECT_TRUE(answer.has_value());
}

}  // namespace
