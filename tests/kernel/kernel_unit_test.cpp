// Runs in the guest (tests/kernel/guest_runner.sh): the unit on /dev/uhid, the program on the
// unchanged hidraw backend, udev in between.
#include <libudev.h>
#include <poll.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "firmware_image.h"
#include "global.h"
#include "hidraw_backend.h"
#include "recording_message_sink.h"
#include "transfer_rig.h"
#include "uhid_unit.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;
using namespace firmware_image;

class KernelUnit : public ::testing::Test {
protected:
    // Clearing the stop signal and the global state first keeps units and threads from an earlier
    // test out of this one. The pump is registered so that arrivals reach it.
    void SetUp() override {
        HidDevice::clearStopSignal();
        Global::reset();
        backend->addObserver(&rig.pump);
    }
    void TearDown() override {
        // Threads are stopped before the global state is reset, then the stop signal is cleared so
        // the next test's threads can run.
        HidDevice::stopAllThreads();
        Global::reset();
        HidDevice::clearStopSignal();
    }

    std::unique_ptr<UhidUnit> plug(int valuesPerSecond = 0) {
        // The simulated unit is made only once and reused on every plug, so its counters add up
        // across plugs (connectionCount reaches 2 after a second plug). The rate is set each time,
        // including on the existing unit.
        if (!simulated) {
            simulated = std::make_shared<SimulatedUnit>("Korvix", valuesPerSecond);
        }
        simulated->setValuesPerSecond(valuesPerSecond);
        return std::make_unique<UhidUnit>(simulated);
    }

    // Serves the program as its window thread does: a pump pass whenever a unit's I/O thread
    // asks for one or udev announces a device, until the condition holds or the bound passes.
    bool serveUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return condition();
            }
            // The service descriptor is polled only so that the wait ends early. The pump runs on
            // every pass whatever its revents.
            pollfd watched[] = {{HidDevice::serviceDescriptor(), POLLIN, 0},
                                {backend->arrivalDescriptor(), POLLIN, 0}};
            ::poll(watched, 2, 10);
            if (watched[1].revents & POLLIN) {
                backend->processArrivals();
            }
            // The request is cleared before the pump pass, so a request raised while the pump runs
            // stays set for the next poll.
            HidDevice::clearServiceRequest();
            rig.pump.pumpOnce();
        }
        return true;
    }

    struct Stream {
        // sent is counted at the uhid bridge, counted at the pump.
        uint64_t sent = 0, counted = 0;  // values reports through uhid, and dispatched by the pump
    };

    // Stops a stream that started with both counts at 0, and serves the program until every
    // report the bridge gave the kernel is either counted or surely gone.
    Stream stopStream(UhidUnit& unit) {
        simulated->setValuesPerSecond(0);
        Stream stream;
        // Starting from UINT64_MAX makes the first sample always count as a change, which starts
        // the steady timer.
        uint64_t lastSent = UINT64_MAX;
        auto steadySince = std::chrono::steady_clock::now();
        serveUntil(
            [&] {
                // The stream is resampled on every check, so the returned values are the last ones
                // seen, even when the 3 s bound runs out.
                stream = {unit.valuesSent(), static_cast<uint64_t>(rig.pump.valuesReportCount)};
                if (stream.sent != lastSent) {
                    lastSent = stream.sent;
                    steadySince = std::chrono::steady_clock::now();
                }
                // Done once the pump has caught up and nothing new has been sent for more than 200
                // ms. The count is not enough alone, because reports could still be in flight.
                return stream.counted >= stream.sent &&
                       std::chrono::steady_clock::now() - steadySince > 200ms;
            },
            3s);
        return stream;
    }

    bool unitReady() const {
        // Ready means exactly one unit, with build 23 and all three settings received.
        const auto& list = Global::deviceList;
        return list.size() == 1 && list[0]->buildNumber == 23 &&
               list[0]->settingsReceived == std::array<bool, 3>{true, true, true};
    }

    ::testing::AssertionResult serveUntilReady() {
        if (serveUntil([&] { return unitReady(); })) {
            return ::testing::AssertionSuccess();
        }
        // On failure, lists each unit's path, build and the three settings flags, printed side by
        // side, for example "110".
        auto failure = ::testing::AssertionFailure() << Global::deviceList.size() << " units listed";
        for (const auto& device : Global::deviceList) {
            failure << "; " << device->path() << " build " << device->buildNumber << " settings "
                    << device->settingsReceived[0] << device->settingsReceived[1]
                    << device->settingsReceived[2];
        }
        // Null if no unit was ever plugged.
        if (simulated) {
            failure << "; the unit took " << simulated->receivedFrames().size() << " frames";
        }
        return failure;
    }

    // The program dropped the unit and nothing waits on it.
    void expectDropped() {
        ASSERT_TRUE(serveUntil([] { return Global::deviceList.empty(); }, 10s)) << "the pulled unit stayed";
        EXPECT_FALSE(Global::currentDevice);
        // The transfer must also have stopped, not just the list have emptied.
        EXPECT_FALSE(rig.transfer.transferring()) << "the progress dialog waits for a unit that is gone";
    }

    // backend and messages are declared before rig and so are constructed first. rig is built from
    // both of them, so this order must stay.
    std::shared_ptr<HidrawBackend> backend = std::make_shared<HidrawBackend>();
    std::shared_ptr<SimulatedUnit> simulated;
    RecordingMessageSink messages;
    // The third argument is a callable on a duration that does nothing here.
    TransferRig rig{*backend, messages, [](std::chrono::milliseconds) {}};
};

TEST_F(KernelUnit, FoundWhenPluggedInBeforeOrAfterStart) {
    auto unit = plug();
    // Plugged in before start: udev settles the node before the program enumerates.
    ASSERT_TRUE(waitUntil([&] { return !unit->hidrawNode().empty(); }, 10s)) << "no hidraw node appeared";
    // The node already exists, so only an explicit enumeration finds it. No arrival is announced
    // for it.
    rig.pump.findNewDevice();
    ASSERT_TRUE(serveUntilReady()) << "the unit plugged in before start was not taken";
    EXPECT_EQ(Global::deviceList[0]->path(), unit->hidrawNode());

    unit->unplug();
    expectDropped();

    auto again = plug();  // after start: only udev's announcement brings it in
    ASSERT_TRUE(serveUntilReady()) << "the unit plugged in after start was not taken";
    // Both plugs share the same simulated unit, so its connection count reaches 2.
    EXPECT_EQ(simulated->connectionCount(), 2u);
}

TEST_F(KernelUnit, IdentitySettingsLoadAndStoreCrossTheKernel) {
    Channel brake(1);
    brake.DeadZoneMin = 1250;
    brake.BrakeOutputLimit = 800;
    // The channel is set on the unit before it is plugged, so the values checked below must have
    // come through the kernel during the load.
    simulated = std::make_shared<SimulatedUnit>("Korvix", 0);
    simulated->setUnitChannel(brake);
    auto unit = plug();
    ASSERT_TRUE(serveUntilReady());
    HidDevice& device = *Global::deviceList[0];
    EXPECT_EQ(device.serialNumber, 418u);
    EXPECT_EQ(device.brakeChannel.DeadZoneMin, 1250);
    EXPECT_EQ(device.brakeChannel.BrakeOutputLimit, 800);

    Global::currentDevice = Global::deviceList[0];
    device.throttleChannel.DeadZoneMax = 700;
    ASSERT_TRUE(rig.pump.sendChannelConfig(device.throttleChannel));
    rig.pump.storeSettingsInUnit();
    // The program sent the throttle value of 700 and asked the unit to store it. The wait checks
    // what the simulated unit saved, not the program's copy.
    ASSERT_TRUE(serveUntil([&] { return simulated->savedChannel(2).DeadZoneMax == 700; }))
        << "the stored setting did not reach the unit";
    ASSERT_TRUE(serveUntil([&] { return !messages.texts.empty(); }));
    EXPECT_EQ(messages.texts.back(), "Settings successfully saved to Pedal");
    // The count at the bridge equals the count at the unit, so no frame was lost between them.
    EXPECT_EQ(unit->framesReceived(), simulated->receivedFrames().size())
        << "every frame the program wrote reached the unit";
}

TEST_F(KernelUnit, TenSecondsAt1000ReportsPerSecondLoseNothing) {
    auto unit = plug();
    ASSERT_TRUE(serveUntilReady());
    const auto start = std::chrono::steady_clock::now();
    simulated->setValuesPerSecond(1000);
    // A condition that is never true serves for the full 10 s.
    serveUntil([] { return false; }, 10s);
    const Stream stream = stopStream(*unit);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "figure: values reports sent through uhid %llu, counted by the program %llu, lost %lld, "
        "held back by the unit %llu, in %.1f s\n",
        static_cast<unsigned long long>(stream.sent), static_cast<unsigned long long>(stream.counted),
        static_cast<long long>(stream.sent - stream.counted),
        static_cast<unsigned long long>(simulated->valuesDropped()), seconds);
    // Under emulation on a busy machine the bridge gets through about half the stream; still
    // dozens of times what the kernel keeps for a reader that falls behind.
    EXPECT_GE(stream.sent, 2000u) << "the unit streamed too little to show anything";
    // Every report that went through uhid must have been dispatched by the pump.
    EXPECT_EQ(stream.counted, stream.sent) << "reports were lost between the kernel and the program";
}

TEST_F(KernelUnit, AStalledWindowLosesReportsInTheKernelOnlyAndShowsNothingFalse) {
    auto unit = plug();
    ASSERT_TRUE(serveUntilReady());
    simulated->setValuesPerSecond(1000);
    ASSERT_TRUE(serveUntil([&] { return rig.pump.valuesReportCount > 100; }));
    // The window thread blocked for a second: the I/O thread and the kernel hold the stream.
    std::this_thread::sleep_for(1s);
    const int countedAfterStall = rig.pump.valuesReportCount;
    // More than 500 further reports after the stall show that the stream resumed.
    ASSERT_TRUE(serveUntil([&] { return rig.pump.valuesReportCount > countedAfterStall + 500; }, 10s))
        << "the stream did not go on after the stall";
    const Stream stream = stopStream(*unit);
    std::printf("figure: a 1 s stall of the window: sent %llu, counted %llu, lost in the kernel %lld\n",
                static_cast<unsigned long long>(stream.sent), static_cast<unsigned long long>(stream.counted),
                static_cast<long long>(stream.sent - stream.counted));
    EXPECT_LE(stream.counted, stream.sent) << "the program counted reports the unit never sent";
    // gtest evaluates the streamed message only on failure, so front() is reached only when texts
    // is not empty.
    EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
    EXPECT_EQ(Global::deviceList.size(), 1u);
    const Channel& clutch = Global::deviceList[0]->clutchChannel;
    // Whatever was lost, the last clutch value must be in the range 0 to 65535.
    EXPECT_TRUE(clutch.ChannelValue >= 0 && clutch.ChannelValue <= 65535) << clutch.ChannelValue;
}

TEST_F(KernelUnit, Transfers64KiBFirmwareEveryBlockChecked) {
    auto unit = plug();
    ASSERT_TRUE(serveUntilReady());
    const auto file = validFile(64 * 1024);
    TempFile onDisk(file);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(rig.transfer.start(Global::deviceList[0], onDisk.path(), rig.progress));
    ASSERT_TRUE(serveUntil([&] { return rig.progress.closes > 0; }, 120s)) << "the transfer never ended";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("figure: 64 KiB firmware through uhid in %.2f s (%zu blocks; USB floor about 4.1 s)\n",
                seconds, rig.progress.labels.size());
    EXPECT_TRUE(simulated->firmwareComplete()) << "length and CRC-32 matched at the unit";
    EXPECT_EQ(simulated->firmwareImage(), imageOf(file)) << "every block in its place";
    // 2048 progress labels for 65536 bytes means one label per 32-byte block.
    EXPECT_EQ(rig.progress.labels.size(), 2048u);
}

enum class PullPoint { Streaming, LoadingSettings, FirmwareTransfer };

TEST_F(KernelUnit, PulledOutAnywhereTheUnitIsDroppedAndComesBack) {
    const std::pair<const char*, PullPoint> cases[] = {
        {"while streaming", PullPoint::Streaming},
        {"while loading settings", PullPoint::LoadingSettings},
        {"during a firmware transfer", PullPoint::FirmwareTransfer},
    };
    for (const auto& [name, point] : cases) {
        SCOPED_TRACE(name);
        // Resetting makes plug build a new simulated unit, so each case starts from zero counts.
        simulated.reset();
        auto unit = plug(point == PullPoint::Streaming ? 1000 : 0);
        ASSERT_TRUE(serveUntilReady());
        std::unique_ptr<TempFile> onDisk;
        if (point == PullPoint::Streaming) {
            ASSERT_TRUE(serveUntil([&] { return unit->valuesSent() > 200; }));
        } else if (point == PullPoint::LoadingSettings) {
            Global::currentDevice = Global::deviceList[0];
            // The unit is pulled right after the request, without serving, so the load is still
            // outstanding at the pull.
            rig.pump.requestSettingsFromUnit();
        } else {
            onDisk = std::make_unique<TempFile>(validFile(64 * 1024));
            ASSERT_TRUE(rig.transfer.start(Global::deviceList[0], onDisk->path(), rig.progress));
            // Waiting for 20 labels puts the pull in the middle of the transfer.
            ASSERT_TRUE(serveUntil([&] { return rig.progress.labels.size() >= 20; }));
        }
        unit->unplug();
        expectDropped();
        if (point == PullPoint::FirmwareTransfer) {
            // Pulling the unit mid-transfer must close the dialog exactly once.
            EXPECT_EQ(rig.progress.closes, 1) << "the progress dialog was closed once";
        }
        auto again = plug();
        ASSERT_TRUE(serveUntilReady()) << "the unit did not come back";
        // Repeats TearDown and SetUp inside the loop so the next case starts with no units, no
        // threads and an empty progress record.
        HidDevice::stopAllThreads();
        serveUntil([] { return Global::deviceList.empty(); }, 2s);
        Global::reset();
        HidDevice::clearStopSignal();
        rig.progress = {};
    }
}

TEST_F(KernelUnit, TheUnitGetsTheStopReportWhenTheProgramEnds) {
    auto unit = plug(1000);
    ASSERT_TRUE(serveUntilReady());
    // Stops threads while the unit streams at 1000 reports per second. The stop report must still
    // get out before the thread ends.
    HidDevice::stopAllThreads();
    ASSERT_TRUE(Global::deviceList[0]->waitForThreadEnd(5s));
    EXPECT_TRUE(waitUntil([&] { return simulated->stopFrameReceived(); }, 5s))
        << "the stop report did not reach the unit through the kernel";
}

TEST_F(KernelUnit, TheRuleGivesTheUnitsNodeTheUaccessTag) {
    auto unit = plug();
    ASSERT_TRUE(serveUntil([&] { return Global::deviceList.size() == 1; }));
    const std::string node = Global::deviceList[0]->path();
    // The name after the last '/', for example /dev/hidraw3 gives hidraw3.
    const std::string sysname = node.substr(node.rfind('/') + 1);
    const auto tagged = [&] {
        udev* context = udev_new();
        bool has = false;
        if (udev_device* device =
                udev_device_new_from_subsystem_sysname(context, "hidraw", sysname.c_str())) {
            // A fresh udev context is used on each check, so the tag is read as udev holds it now.
            has = udev_device_has_tag(device, "uaccess") > 0;
            udev_device_unref(device);
        }
        udev_unref(context);
        return has;
    };
    EXPECT_TRUE(waitUntil(tagged, 5s)) << node << " has no uaccess tag (udevadm info " << node << ")";
    // On failure, prints the node's udev record for diagnosis. Being unable to run the command is
    // reported as a failure too.
    if (!tagged()) {
        const std::string shown = "udevadm info " + node + "; udevadm info -a " + node + " | head -40";
        if (std::system(shown.c_str()) != 0) {
            ADD_FAILURE() << "could not run: " << shown;
        }
    }
}

}  // namespace
