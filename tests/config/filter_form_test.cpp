#include <functional>
#include <memory>

#include <gtest/gtest.h>
#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

#include "filter_form.h"
#include "settings_test_support.h"

namespace {

std::string describe(const LoadSelection& s) {
    const auto pedal = [](const PedalSelection& p) {
        return std::string(p.LoadMin ? "min " : "") + (p.LoadMax ? "max " : "") + (p.LoadAdj ? "adj " : "");
    };
    return "clutch " + pedal(s.clutch) + "| brake " + pedal(s.brake) + (s.brake.LoadLimit ? "limit " : "") +
           "| throttle " + pedal(s.throttle);
}

struct BoxCase {
    QCheckBox* FilterForm::*box;
    const char* text;
    std::function<void(LoadSelection&)> clear;  // the one flag the box gives
};

const BoxCase kBoxes[] = {
    {&FilterForm::cb_ClutchStartDead, "Startpoint deadzone",
     [](LoadSelection& s) { s.clutch.LoadMin = false; }},
    {&FilterForm::cb_ClutchEndDead, "Endpoint deadzone", [](LoadSelection& s) { s.clutch.LoadMax = false; }},
    {&FilterForm::cb_ClutchAdj, "Adjusment", [](LoadSelection& s) { s.clutch.LoadAdj = false; }},
    {&FilterForm::cb_BreakStartDead, "Startpoint deadzone",
     [](LoadSelection& s) { s.brake.LoadMin = false; }},
    {&FilterForm::cb_BreakEndDead, "Maximum Brake Force", [](LoadSelection& s) { s.brake.LoadMax = false; }},
    {&FilterForm::cb_BreakBreakLimit, "Brake Output Limit",
     [](LoadSelection& s) { s.brake.LoadLimit = false; }},
    {&FilterForm::cb_BreakAdj, "Adjusment", [](LoadSelection& s) { s.brake.LoadAdj = false; }},
    {&FilterForm::cb_ThrottleStartDead, "Startpoint deadzone",
     [](LoadSelection& s) { s.throttle.LoadMin = false; }},
    {&FilterForm::cb_ThrottleEndDead, "Endpoint deadzone",
     [](LoadSelection& s) { s.throttle.LoadMax = false; }},
    {&FilterForm::cb_ThrottleAdj, "Adjusment", [](LoadSelection& s) { s.throttle.LoadAdj = false; }},
};

TEST(FilterFormDialog, OpensFixedSizeWithEveryBoxTicked) {
    FilterForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Load config filter"));
    EXPECT_EQ(form.minimumSize(), QSize(514, 213));
    EXPECT_EQ(form.maximumSize(), QSize(514, 213));
    EXPECT_EQ(form.bt_ok->text(), QStringLiteral("Load"));
    EXPECT_EQ(form.bt_cancel->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(form.gb_Clutch->title(), QStringLiteral("Clutch"));
    EXPECT_EQ(form.gb_Break->title(), QStringLiteral("Brake"));
    EXPECT_EQ(form.gb_Throttle->title(), QStringLiteral("Throttle"));
    for (const auto& c : kBoxes) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ((form.*c.box)->text(), QString::fromLatin1(c.text));
        EXPECT_TRUE((form.*c.box)->isChecked());
    }
    EXPECT_EQ(describe(form.selection()), describe(LoadSelection{}));
}

TEST(FilterFormDialog, EveryBoxTextFitsInsideItsGroup) {
    FilterForm form;
    for (const auto& c : kBoxes) {
        SCOPED_TRACE(c.text);
        const QCheckBox* box = form.*c.box;
        EXPECT_GE(box->width(), box->sizeHint().width());
        EXPECT_LE(box->geometry().right(), box->parentWidget()->rect().right());
    }
}

TEST(FilterFormDialog, EachBoxClearsOnlyItsOwnFlag) {
    for (const auto& c : kBoxes) {
        SCOPED_TRACE(c.text);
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

TEST(FilterFormDialog, TabGoesFromTheButtonsThroughThePedalsInOrder) {
    FilterForm form;
    const QWidget* expected[] = {form.bt_ok,
                                 form.bt_cancel,
                                 form.cb_ClutchStartDead,
                                 form.cb_ClutchEndDead,
                                 form.cb_ClutchAdj,
                                 form.cb_BreakStartDead,
                                 form.cb_BreakEndDead,
                                 form.cb_BreakAdj,
                                 form.cb_BreakBreakLimit,
                                 form.cb_ThrottleStartDead,
                                 form.cb_ThrottleEndDead,
                                 form.cb_ThrottleAdj};
    std::vector<const QWidget*> chain;
    const QWidget* w = form.bt_ok;
    do {
        if (w->focusPolicy() & Qt::TabFocus) {
            chain.push_back(w);
        }
        w = w->nextInFocusChain();
    } while (w != form.bt_ok);
    EXPECT_EQ(chain, std::vector<const QWidget*>(std::begin(expected), std::end(expected)));
}

// Runs the dialog modally as the loader does and acts on it once it is up.
std::optional<LoadSelection> askWhile(const std::function<void(FilterForm&)>& act) {
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<FilterForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        act(*form);
    });
    return FilterForm::askLoadSelection(nullptr);
}

TEST(FilterFormDialog, LoadGivesTheTickedBoxes) {
    const auto answer = askWhile([](FilterForm& form) {
        form.cb_BreakBreakLimit->click();
        form.bt_ok->click();
    });
    ASSERT_TRUE(answer.has_value());
    LoadSelection expected;
    expected.brake.LoadLimit = false;
    EXPECT_EQ(describe(*answer), describe(expected));
}

TEST(FilterFormDialog, CancelOrCloseBoxCancels) {
    const std::function<void(FilterForm&)> ways[] = {
        [](FilterForm& form) { form.bt_cancel->click(); },
        [](FilterForm& form) { form.close(); },
    };
    for (const auto& way : ways) {
        EXPECT_FALSE(askWhile(way).has_value());
    }
}

TEST(FilterFormDialog, EscapeDoesNotCloseIt) {
    const auto answer = askWhile([](FilterForm& form) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &escape);
        EXPECT_TRUE(form.isVisible());
        form.bt_ok->click();
    });
    EXPECT_TRUE(answer.has_value());
}

}  // namespace
