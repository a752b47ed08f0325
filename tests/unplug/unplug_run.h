#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "global.h"
#include "hid_environment.h"
#include "recording_message_sink.h"
#include "transfer_rig.h"

// One seeded run of a unit that is pulled out at a random point of what it is doing, with the
// pump driven pass by pass as the window's timer would, and then plugged in again.
class UnplugRun {
public:
    using Bound = std::chrono::milliseconds;
    static constexpr Bound kBound{10000};  // only reached when something hangs

    UnplugRun(unsigned seed, int valuesPerSecond) : random(seed) {
        HidDevice::clearStopSignal();
        Global::reset();
        unit = environment.plugSimulatedUnit(valuesPerSecond);
        unit->setSendHook([this](const std::vector<uint8_t>&) { ++unitSent_; });
        environment.backend->addObserver(&rig.pump);
    }

    ~UnplugRun() {
        HidDevice::stopAllThreads();
        Global::reset();
        HidDevice::clearStopSignal();
    }

    UnplugRun(const UnplugRun&) = delete;
    UnplugRun& operator=(const UnplugRun&) = delete;

    // A number in [0, n) from the run's seed.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }

    // Frames the unit has taken in and reports it has sent: how far the conversation got.
    size_t progress() const { return unit->receivedFrames().size() + unitSent_; }

    // The unit identified itself and sent all three channels.
    bool unitReady() const {
        const auto& list = Global::deviceList;
        return list.size() == 1 && list[0] == Global::currentDevice &&
               std::all_of(list[0]->settingsReceived.begin(), list[0]->settingsReceived.end(),
                           [](bool received) { return received; });
    }

    bool pumpUntilReady() {
        return rig.pumpUntil([&] { return unitReady(); }, kBound);
    }

    // Pump passes until the conversation moved `steps` further than `from`, or it went quiet.
    void pumpUntilProgress(size_t from, size_t steps) {
        rig.pumpUntil([&] { return progress() >= from + steps; }, Bound(200));
    }

    void pullOut() {
        environment.simulatedBackend->unplug(path());
        unit->disconnect();
    }

    // The pump drops the unit, nothing is left waiting on it, and plugged in again it comes
    // back as a new page that loads its settings.
    void expectDroppedAndBack() {
        const auto before = Global::deviceList;
        ASSERT_TRUE(rig.pumpUntil([] { return Global::deviceList.empty(); }, kBound))
            << "the pulled unit was never dropped";
        EXPECT_FALSE(Global::currentDevice);
        EXPECT_FALSE(rig.transfer.transferring()) << "the progress dialog waits for a unit that is gone";
        EXPECT_EQ(rig.progress.closes, dialogsShown);

        environment.simulatedBackend->plug(unit->interfaceInfo(path()), unit);
        environment.backend->processArrivals();
        ASSERT_TRUE(pumpUntilReady()) << "the unit did not come back";
        for (const auto& old : before) {
            EXPECT_NE(Global::deviceList[0], old) << "the old entry came back instead of a new one";
        }
    }

    std::string path() const { return HidEnvironment::simulatedPath(1); }

    std::mt19937 random;
    RecordingMessageSink messages;

private:
    std::atomic<size_t> unitSent_{0};  // before `environment`: the unit's thread counts into it

public:
    HidEnvironment environment = HidEnvironment::simulated(0, 0);
    std::shared_ptr<SimulatedUnit> unit;
    TransferRig rig{*environment.backend, messages, [](std::chrono::milliseconds) {}};
    int dialogsShown = 0;
};
