#include <gtest/gtest.h>

#include "firmware_image.h"
#include "unplug_run.h"

namespace {

constexpr unsigned kRuns = 100;

// Each phase runs from the state it needs, pulls the unit out at a seeded point, and checks
// that the unit is dropped cleanly and comes back as a new page.
template <typename Phase>
void runSeeded(int valuesPerSecond, Phase phase) {
    for (unsigned seed = 1; seed <= kRuns; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        UnplugRun run(seed, valuesPerSecond);
        phase(run);
        run.expectDroppedAndBack();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(UnplugAtEveryStep, StartUp) {
    runSeeded(1000, [](UnplugRun& run) {
        // Pulled before the first pass, during the first search, or while the unit identifies.
        const size_t passes = run.pick(4);
        for (size_t i = 0; i < passes; ++i) {
            run.rig.pump.pumpOnce();
        }
        run.pullOut();
    });
}

TEST(UnplugAtEveryStep, Identity) {
    runSeeded(0, [](UnplugRun& run) {
        SimulatedUnit::Identity wrongBuild;
        wrongBuild.buildNum = 22;  // brings the build-number message as well
        run.unit->setIdentity(wrongBuild);
        // Identity request, identity reply, load request, three configuration replies.
        run.pumpUntilProgress(0, run.pick(7));
        run.pullOut();
    });
}

TEST(UnplugAtEveryStep, LoadFromTheUnit) {
    runSeeded(0, [](UnplugRun& run) {
        ASSERT_TRUE(run.pumpUntilReady());
        const size_t start = run.progress();
        run.rig.pump.requestSettingsFromUnit();
        run.pumpUntilProgress(start, run.pick(5));
        run.pullOut();
    });
}

TEST(UnplugAtEveryStep, StoreToTheUnit) {
    runSeeded(0, [](UnplugRun& run) {
        ASSERT_TRUE(run.pumpUntilReady());
        const Channel storedBefore = run.unit->savedChannel(kBrake);
        Channel edited = Global::currentDevice->brakeChannel;
        edited.DeadZoneMin = 1234;
        Global::currentDevice->brakeChannel = edited;
        const size_t start = run.progress();
        ASSERT_TRUE(run.rig.pump.sendChannelConfig(edited));
        run.rig.pump.storeSettingsInUnit();
        run.pumpUntilProgress(start, run.pick(4));
        run.pullOut();
        // The unit keeps either what it had or the whole edit, nothing in between.
        const Channel stored = run.unit->savedChannel(kBrake);
        EXPECT_TRUE(stored.sameSettings(storedBefore) || stored.sameSettings(edited));
    });
}

TEST(UnplugAtEveryStep, Streaming) {
    runSeeded(0, [](UnplugRun& run) {
        ASSERT_TRUE(run.pumpUntilReady());
        run.unit->setValuesPerSecond(1000);
        run.pumpUntilProgress(run.progress(), run.pick(40));
        run.pullOut();
        run.unit->setValuesPerSecond(0);  // start-up shows a streaming unit coming back
    });
}

TEST(UnplugAtEveryStep, FirmwareTransfer) {
    const auto file = firmware_image::validFile(20 * kFirmwareBlockSize);
    const firmware_image::TempFile onDisk(file);
    runSeeded(0, [&](UnplugRun& run) {
        ASSERT_TRUE(run.pumpUntilReady());
        const size_t start = run.progress();
        ASSERT_TRUE(run.rig.transfer.start(Global::currentDevice, onDisk.path(), run.rig.progress));
        run.dialogsShown = 1;
        // Start report, 21 requests, 20 blocks.
        run.pumpUntilProgress(start, run.pick(43));
        run.pullOut();
    });
}

}  // namespace
