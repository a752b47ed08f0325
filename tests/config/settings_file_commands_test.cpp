/*
 * Checks that saving through SettingsFileCommands writes exactly the bytes of the mixed_curves.xml
 * fixture, and that it uses neither its three callbacks nor its message sink.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "recording_message_sink.h"
#include "settings_file_commands.h"
#include "settings_test_support.h"

namespace {

TEST(SettingsFileCommands, SaveWritesTheFileAndNeitherSendsNorRefreshes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    RecordingMessageSink messages;
    int calls = 0;
    // The callbacks for sending a channel, refreshing the editors and asking the load filter all
    // bump one counter, so any use of them during a save shows.
    SettingsFileCommands commands({[&](Channel&) { ++calls; }, [&] { ++calls; },
                                   [&] {
                                       ++calls;
                                       return std::optional<LoadSelection>();
                                   }},
                                  messages);
    Pedals pedals;
    pedals.clutch.DeadZoneMin = 500;
    pedals.clutch.DeadZoneMax = 100;
    pedals.brake.DeadZoneMax = 1000;
    pedals.brake.BrakeOutputLimit = 900;
    pedals.brake.CalcType = Exponential;
    pedals.brake.Exponent = kExponentZero - 500;
    pedals.throttle.CalcType = MultiPoint;

    commands.saveSettingsToFile(path, pedals.clutch, pedals.brake, pedals.throttle);

    // The save golden tests compare against this same fixture, so both tests must agree on its
    // bytes.
    EXPECT_EQ(fileBytes(path), fileBytes(configData("saved/mixed_curves.xml")));
    EXPECT_EQ(calls, 0);
    EXPECT_THAT(messages.texts, ::testing::IsEmpty());
}

}  // namespace
