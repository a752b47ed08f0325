/*
 * Tests the table of adjustable parameters: which bindings a key release or a controller button
 * fires, the defaults and step clamping, and which setters notify. It also checks how keys render
 * as text, how parameters are named, and how keyConfigValue reads each parameter back from a
 * simulated unit's channel fields. A helper builds a fresh table per case and records every
 * notification, so cases never share bindings or callbacks.
 */
#include "adjustable_parameters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hid_device.h"
#include "parameter_fields.h"
#include "simulated_rig.h"

namespace {

// kF5 renders as F5 in the text test; kF6 serves only as a different key with the same modifiers.
constexpr uint32_t kF5 = 0x74;
constexpr uint32_t kF6 = 0x75;

struct Binding {
    KeyEventType type;
    bool increase;
    KeyType key;
};

struct Fired {
    KeyEventType type;
    AdjustmentReason reason;
    bool operator==(const Fired&) const = default;
};

// Sets each binding on a fresh table, records every callback as a type and reason pair, and
// returns them for the one release.
std::vector<Fired> fire(const std::vector<Binding>& bindings, const KeyRelease& release, bool active = true) {
    AdjustableParameters table;
    for (const Binding& b : bindings) {
        b.increase ? table.setIncreaseKey(b.type, b.key) : table.setDecreaseKey(b.type, b.key);
    }
    std::vector<Fired> fired;
    table.addNotifyCallback([&](const AdjustableParameter& p, AdjustmentReason r) {
        fired.push_back({p.type, r});
    });
    table.setNotifyActive(active);
    table.handleKeyRelease(release);
    return fired;
}

constexpr auto kDec = AdjustmentReason::Decrease;
constexpr auto kInc = AdjustmentReason::Increase;

struct MatchCase {
    const char* name;
    std::vector<Binding> bindings;
    KeyRelease release;
    std::vector<Fired> expected;
    bool active = true;
};

TEST(AdjustableParameters, MatchesAKeyReleaseAgainstEveryBinding) {
    const KeyType ctrlF5 = KeyType::key(false, true, false, kF5);
    const KeyType shiftF5 = KeyType::key(false, false, true, kF5);
    const KeyType plainF5 = KeyType::key(false, false, false, kF5);
    // A release lists its code, then Alt, Ctrl and Shift, as the case names read them;
    // KeyType::key takes the same three flags before the code. Matching needs exactly equal
    // modifiers, so one extra or missing modifier fails. In the four-binding case the expected
    // list follows parameter order, with decrease before increase, not the order in which the
    // bindings were set.
    const MatchCase cases[] = {
        {"Ctrl+F5 fires its binding",
         {{EXP_THRL, true, ctrlF5}},
         {kF5, false, true, false},
         {{EXP_THRL, kInc}}},
        {"F5 alone does not fire Ctrl+F5", {{EXP_THRL, true, ctrlF5}}, {kF5, false, false, false}, {}},
        {"Ctrl+Alt+F5 does not fire Ctrl+F5", {{EXP_THRL, true, ctrlF5}}, {kF5, true, true, false}, {}},
        {"Shift+F5 fires its binding",
         {{EXP_BRK, false, shiftF5}},
         {kF5, false, false, true},
         {{EXP_BRK, kDec}}},
        {"Ctrl+Shift+F5 does not fire Shift+F5", {{EXP_BRK, false, shiftF5}}, {kF5, false, true, true}, {}},
        {"another key with the same modifiers", {{EXP_THRL, true, ctrlF5}}, {kF6, false, true, false}, {}},
        {"Ctrl let go before F5 fires the plain F5 binding instead",
         {{MAXBRAKEFORCE, true, ctrlF5}, {BRAKEOUTLIMIT, true, plainF5}},
         {kF5, false, false, false},
         {{BRAKEOUTLIMIT, kInc}}},
        {"one key on two parameters and both directions fires all, in table order",
         {{OPCLT_LFRG, true, ctrlF5},
          {EXP_CLT, true, ctrlF5},
          {MAXBRAKEFORCE, false, ctrlF5},
          {EXP_CLT, false, ctrlF5}},
         {kF5, false, true, false},
         {{MAXBRAKEFORCE, kDec}, {EXP_CLT, kDec}, {EXP_CLT, kInc}, {OPCLT_LFRG, kInc}}},
        {"the empty binding matches nothing, not even code 0", {}, {0, false, false, false}, {}},
        {"a controller binding with the same number is no key",
         {{EXP_THRL, true, KeyType::button(0x00020ABC, kF5)}},
         {kF5, false, false, false},
         {}},
        {"while inactive nothing fires", {{EXP_THRL, true, ctrlF5}}, {kF5, false, true, false}, {}, false},
        {"releasing a modifier fires nothing", {{EXP_THRL, true, ctrlF5}}, {0xA2, false, true, false}, {}},
    };
    // SCOPED_TRACE tags each failure with its case name, since all cases share one EXPECT.
    for (const MatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fire(c.bindings, c.release, c.active), c.expected);
    }
}

TEST(AdjustableParameters, MatchesAControllerButtonFromAnyControllerOfTheModel) {
    AdjustableParameters table;
    // A button binding keys on the 32-bit identity and the button number. The text test shows the
    // identity as two 16-bit hex groups, so 0x00030ABC differs in its first group and does not
    // match.
    table.setIncreaseKey(BRAKEOUTLIMIT, KeyType::button(0x00020ABC, 3));
    // A keyboard binding with the same number 3 must not fire on button 3.
    table.setDecreaseKey(EXP_CLT, KeyType::key(false, false, false, 3));
    std::vector<Fired> fired;
    table.addNotifyCallback([&](const AdjustableParameter& p, AdjustmentReason r) {
        fired.push_back({p.type, r});
    });

    // The identity is the model's, so a second pad of the same model is the same controller here.
    table.handleControllerButton(0x00020ABC, 3);
    // The same press twice fires twice: nothing suppresses repeats.
    table.handleControllerButton(0x00020ABC, 3);
    table.handleControllerButton(0x00020ABC, 4);
    table.handleControllerButton(0x00030ABC, 3);
    table.handleControllerButton(0, 0);
    EXPECT_EQ(fired, (std::vector<Fired>{{BRAKEOUTLIMIT, kInc}, {BRAKEOUTLIMIT, kInc}}));

    table.setNotifyActive(false);
    table.handleControllerButton(0x00020ABC, 3);
    EXPECT_EQ(fired.size(), 2u) << "nothing fires while the flag is off";
}

TEST(AdjustableParameters, StartsWithTheDefaultsAndClampsSteps) {
    AdjustableParameters table;
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        const auto& p = table.parameter(static_cast<KeyEventType>(i));
        SCOPED_TRACE(i);
        EXPECT_EQ(p.type, i);
        EXPECT_TRUE(p.decrease.isEmpty());
        EXPECT_TRUE(p.increase.isEmpty());
        // Steps default to 100 under a ceiling of 10000; overlay and sound start on only for types
        // up to EXP_THRL.
        EXPECT_EQ(p.step, 100);
        EXPECT_EQ(p.maxStep, 10000);
        EXPECT_EQ(p.showOnOverlay, i <= EXP_THRL);
        EXPECT_EQ(p.playSound, i <= EXP_THRL);
    }
    // setStep clamps into 0..maxStep: 12000 is stored as 10000 and -5 as 0, while 250 and exactly
    // 10000 are kept.
    const std::pair<int32_t, int32_t> steps[] = {{12000, 10000}, {-5, 0}, {250, 250}, {10000, 10000}};
    for (const auto& [given, stored] : steps) {
        table.setStep(EXP_BRK, given);
        EXPECT_EQ(table.parameter(EXP_BRK).step, stored) << given;
    }
}

TEST(AdjustableParameters, ShowingOnTheOverlayNotifiesEvenWhileInactive) {
    AdjustableParameters table;
    std::vector<Fired> fired;
    table.addNotifyCallback([&](const AdjustableParameter& p, AdjustmentReason r) {
        fired.push_back({p.type, r});
    });
    table.addNotifyCallback([&](const AdjustableParameter& p, AdjustmentReason) {
        EXPECT_TRUE(p.showOnOverlay) << "the flag is stored before the callbacks hear of it";
    });
    // With notification off, only setShowOnOverlay still calls back, with reason Show; the sound,
    // step and key setters stay silent.
    table.setNotifyActive(false);
    table.setShowOnOverlay(MAXBRAKEFORCE, true);
    table.setPlaySound(MAXBRAKEFORCE, false);
    table.setStep(MAXBRAKEFORCE, 5);
    table.setIncreaseKey(MAXBRAKEFORCE, KeyType::key(false, false, false, kF5));
    EXPECT_EQ(fired, (std::vector<Fired>{{MAXBRAKEFORCE, AdjustmentReason::Show}}));
}

struct TextCase {
    KeyType key;
    const char* text;
};

TEST(KeyType, ShowsItsText) {
    const TextCase cases[] = {
        {KeyType(), ""},
        {KeyType::key(false, false, false, 0x35), "5"},
        {KeyType::key(true, true, true, 0x35), "CTRL + ALT + SHIFT + 5"},
        {KeyType::key(true, true, false, kF5), "CTRL + ALT + F5"},
        {KeyType::key(false, false, true, 'Q'), "SHIFT + Q"},
        {KeyType::key(false, false, false, 0x87), "F24"},
        {KeyType::key(false, false, false, 0x60), "Num 0"},
        {KeyType::key(false, false, false, 0x07), "0x07"},
        {KeyType::key(false, false, false, 0x1234), "0x1234"},
        {KeyType::button(0x00020ABC, 3), "[0002:0ABC] B3"},
        {KeyType::button(0xFFFF0001, 31), "[FFFF:0001] B31"},
    };
    // Codes without a name fall back to hex of at least two digits, as with 0x07 and 0x1234.
    // Buttons print the identity as [high:low] in four upper-case hex digits each, then B and the
    // decimal button number.
    for (const TextCase& c : cases) {
        EXPECT_EQ(c.key.toString(), c.text);
    }
}

TEST(KeyType, NamesTheParameters) {
    EXPECT_EQ(parameterName(MAXBRAKEFORCE), "Maximum\nBrake force");
    EXPECT_EQ(parameterName(OPCLT_LFRG), "Clutch curve\nOne P. Horizontal");
    // Types outside the table, 7 and -1 here, give an empty name rather than failing.
    EXPECT_EQ(parameterName(7), "");
    EXPECT_EQ(parameterName(-1), "");
}

struct ReadBackCase {
    KeyEventType type;
    std::function<void(HidDevice&)> set;
    float expected;
};

// Reuses the simulated rig so that open() yields a real HidDevice whose channel fields the cases
// set directly.
class KeyConfigValue : public SimulatedRig {};

TEST_F(KeyConfigValue, ReadsEachParameterFromTheUnitsChannels) {
    plug();
    const auto unit = open();
    ASSERT_TRUE(unit);
    // Each expectation fits an offset and scale per field. Exponents are (value - 32767) / 1000,
    // so 767 gives -32.0. One-point value and offset are (value - 500) / 10, so 377 gives -12.3.
    // The output limit is value / 10, and the dead zone top gives (10000 - 9500) / 100 = 5.0.
    const ReadBackCase cases[] = {
        {MAXBRAKEFORCE, [](HidDevice& d) { d.brakeChannel.DeadZoneMax = 9500; }, 5.0f},
        {BRAKEOUTLIMIT, [](HidDevice& d) { d.brakeChannel.BrakeOutputLimit = 507; }, 50.7f},
        {EXP_THRL, [](HidDevice& d) { d.throttleChannel.Exponent = 32767 + 2500; }, 2.5f},
        {EXP_BRK, [](HidDevice& d) { d.brakeChannel.Exponent = 767; }, -32.0f},
        {EXP_CLT, [](HidDevice& d) { d.clutchChannel.Exponent = 32767 - 100; }, -0.1f},
        {OPCLT_UPDW, [](HidDevice& d) { d.clutchChannel.OnePointValue = 507; }, 0.7f},
        {OPCLT_LFRG, [](HidDevice& d) { d.clutchChannel.OnePointOffset = 377; }, -12.3f},
    };
    for (const ReadBackCase& c : cases) {
        SCOPED_TRACE(c.type);
        c.set(*unit);
        EXPECT_FLOAT_EQ(keyConfigValue(c.type, unit.get()), c.expected);
        // A null unit yields NaN for every type, as does a type outside the table.
        EXPECT_TRUE(std::isnan(keyConfigValue(c.type, nullptr)));
    }
    EXPECT_TRUE(std::isnan(keyConfigValue(7, unit.get())));
    EXPECT_TRUE(std::isnan(keyConfigValue(-1, unit.get())));
}

}  // namespace
