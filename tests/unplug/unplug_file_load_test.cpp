#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "settings_file.h"
#include "settings_file_commands.h"
#include "unplug_run.h"

namespace {

QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The unit is pulled out while the load filter dialog is open (the pump runs meanwhile) or
// while the loaded settings are on their way to it; the file itself is never touched.
TEST(UnplugAtEveryStep, FileLoad) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.xml"));
    QFile::copy(QStringLiteral(TUNEWELL_TEST_DATA "/config/load/all_curves_v11.xml"), path);
    const QByteArray original = contentsOf(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    ASSERT_FALSE(original.isEmpty());

    for (unsigned seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        UnplugRun run(seed, 0);
        ASSERT_TRUE(run.pumpUntilReady());
        const auto dev = Global::currentDevice;  // as the window holds it for the command
        // 0: while the filter is open; 1 to 3: once that many of the three reports arrived.
        const size_t point = run.pick(4);
        const size_t start = run.progress();
        SettingsFileCommands commands({[&](Channel& c) { run.rig.pump.sendChannelConfig(c); }, [] {},
                                       [&]() -> std::optional<LoadSelection> {
                                           if (point == 0) {
                                               run.pullOut();
                                               run.rig.pumpUntil([] { return Global::deviceList.empty(); },
                                                                 UnplugRun::kBound);
                                           }
                                           return LoadSelection{};
                                       }},
                                      run.messages);
        EXPECT_EQ(
            commands.loadSettingsFromFile(path, dev->clutchChannel, dev->brakeChannel, dev->throttleChannel),
            LoadResult::Loaded);
        if (point > 0) {
            run.pumpUntilProgress(start, point);
            run.pullOut();
        }
        run.expectDroppedAndBack();
        EXPECT_EQ(contentsOf(path), original);
        EXPECT_EQ(QFileInfo(path).lastModified(), modified);
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
