/*
 * Saves 300 random sets of three channels and loads each file back into three other random
 * channels. It checks that exactly the settings the file carries arrive and that every other field
 * keeps its value. A seed fixes all six channels, drawn in turn from one generator, so a failing
 * seed shown by SCOPED_TRACE repeats exactly.
 */
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "recording_message_sink.h"
#include "settings_file.h"
#include "settings_test_support.h"

namespace {

// Any settings the editors can hold.
void randomSettings(Channel& c, std::mt19937& random) {
    const auto in = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    c.DeadZoneMin = in(0, 10000);
    c.DeadZoneMax = in(0, 10000);
    c.BrakeOutputLimit = in(0, 1000);
    // Draws a curve kind among the enum values from Linear to MultiPoint and casts the drawn int
    // back to CALCTYPE.
    c.CalcType = static_cast<CALCTYPE>(in(Linear, MultiPoint));
    // The exponent is drawn within 32000 either side of kExponentZero.
    c.Exponent = kExponentZero + in(-32000, 32000);
    c.OnePointOffset = in(10, 990);
    c.OnePointValue = in(10, 990);
    for (auto& point : c.MultiPointArray) {
        point = in(0, 1000);
    }
}

// The file carries the dead zones, the brake's limit, the curve kind and that kind's parameters.
void takeFileSettings(const Channel& saved, Channel& c, bool isBrake) {
    c.DeadZoneMin = saved.DeadZoneMin;
    c.DeadZoneMax = saved.DeadZoneMax;
    // Only the brake's output limit is in the file; the other channels keep the loading channel's
    // own limit.
    if (isBrake) {
        c.BrakeOutputLimit = saved.BrakeOutputLimit;
    }
    c.CalcType = saved.CalcType;
    switch (saved.CalcType) {
        case Exponential:
            c.Exponent = saved.Exponent;
            break;
        case OnePoint:
            c.OnePointOffset = saved.OnePointOffset;
            c.OnePointValue = saved.OnePointValue;
            break;
        case MultiPoint:
            c.MultiPointArray = saved.MultiPointArray;
            break;
        // Linear carries no parameters, so nothing more is copied.
        default:
            break;
    }
}

TEST(SettingsRoundTrip, LoadingASavedFileGivesTheSavedSettings) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        Pedals saved;
        Pedals loaded;
        for (Channel* c : {&saved.clutch, &saved.brake, &saved.throttle, &loaded.clutch, &loaded.brake,
                           &loaded.throttle}) {
            randomSettings(*c, random);
        }
        // expected starts from the loading channels' random values, so any field the load sets
        // without the file carrying it shows as a difference.
        Pedals expected = loaded;
        takeFileSettings(saved.clutch, expected.clutch, false);
        takeFileSettings(saved.brake, expected.brake, true);
        takeFileSettings(saved.throttle, expected.throttle, false);

        RecordingMessageSink messages;
        // Every seed writes the same path, so each save replaces the previous seed's file.
        saveKorvixSettings(path, saved.clutch, saved.brake, saved.throttle, messages);
        const int result = loadKorvixSettings(
            path, loaded.clutch, loaded.brake, loaded.throttle,
            [] { return std::optional<LoadSelection>(LoadSelection{}); }, messages);
        ASSERT_EQ(result, LoadResult::Loaded);
        EXPECT_THAT(messages.texts, ::testing::IsEmpty());
        EXPECT_EQ(describe(loaded.clutch), describe(expected.clutch));
        EXPECT_EQ(describe(loaded.brake), describe(expected.brake));
        EXPECT_EQ(describe(loaded.throttle), describe(expected.throttle));
    }
}

}  // namespace
