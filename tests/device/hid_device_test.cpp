#include <gtest/gtest.h>

#include <poll.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "payload.h"
#include "simulated_rig.h"
#include "unit_reader.h"

namespace {

using namespace std::chrono_literals;

bool serviceRequested() {
    pollfd p{HidDevice::serviceDescriptor(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

using HidDeviceTest = SimulatedRig;

TEST_F(HidDeviceTest, SendDataFramesPayloadsBehindReportIdZero) {
    struct Case {
        const char* name;
        std::vector<uint8_t> payload;
        bool sent;
    };
    std::vector<uint8_t> sixtyFour(64);
    for (size_t i = 0; i < sixtyFour.size(); ++i) {
        sixtyFour[i] = static_cast<uint8_t>(200 - i);
    }
    const Case cases[] = {
        {"64 bytes fill the frame", sixtyFour, true},
        {"65 bytes are dropped", std::vector<uint8_t>(65, 9), false},
        {"one byte, then zeros", {5}, true},
        {"empty payload is an all-zero frame", {}, true},
    };
    auto unit = plug();
    auto device = open();
    ASSERT_TRUE(unit->waitForFrames(1, 5s));  // the identity request
    size_t expectedFrames = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        device->queueReport(c.payload);
        device->queueReport(std::vector<uint8_t>{0x7E});  // a marker behind it shows what was written
        expectedFrames += c.sent ? 2 : 1;
        ASSERT_TRUE(unit->waitForFrames(expectedFrames, 5s));
        const auto frames = unit->receivedFrames();
        ASSERT_EQ(frames.size(), expectedFrames);
        EXPECT_EQ(frames.back()[1], 0x7E);
        if (c.sent) {
            const HidFrame& f = frames[frames.size() - 2];
            EXPECT_EQ(f[0], 0);
            for (size_t i = 1; i < f.size(); ++i) {
                EXPECT_EQ(f[i], i - 1 < c.payload.size() ? c.payload[i - 1] : 0) << "byte " << i;
            }
        }
    }
}

TEST_F(HidDeviceTest, FramesMoveBothWaysInOrder) {
    auto unit = plug();
    auto device = open();
    for (uint8_t i = 0; i < 100; ++i) {
        device->queueReport(std::vector<uint8_t>{0x40, i});
    }
    ASSERT_TRUE(unit->waitForFrames(101, 5s));
    const auto frames = unit->receivedFrames();
    for (uint8_t i = 0; i < 100; ++i) {
        EXPECT_EQ(frames[i + 1][2], i);
    }

    // The identity request was answered; then 100 numbered reports from the unit.
    for (uint8_t i = 0; i < 100; ++i) {
        unit->sendRaw({0x41, i});
    }
    const auto payloads = receive(*device, 101);
    ASSERT_EQ(payloads.size(), 101u);
    EXPECT_EQ(payloads[0][0], CMD_COMSTART);
    for (uint8_t i = 0; i < 100; ++i) {
        EXPECT_EQ(payloads[i + 1][0], 0x41);
        EXPECT_EQ(payloads[i + 1][1], i);
        EXPECT_EQ(payloads[i + 1][2], 0) << "short reports are zero-filled";
    }
}

TEST_F(HidDeviceTest, FramesMoveBothWaysInOrderWhileTheUnitStreams) {
    // Between its batches the thread waits for frames to send only; the reports keep coming.
    auto unit = plug(1000);
    auto device = open();
    ASSERT_TRUE(unit->waitForFrames(1, 5s));
    std::vector<uint8_t> numbers;
    for (uint8_t i = 0; i < 60; ++i) {
        device->queueReport(std::vector<uint8_t>{0x40, i});
        unit->sendRaw({0x41, i});
        if (i % 10 == 9) {
            // Reports of the stream between the bursts, so that the thread is reading in batches.
            ASSERT_TRUE(unit->waitForFrames(i + 2u, 5s));
            ASSERT_TRUE(waitUntil([&] {
                std::optional<Payload> p;
                while (device->takeReceived(p)) {
                    if ((*p)[0] == 0x41) {
                        numbers.push_back((*p)[1]);
                    }
                }
                return numbers.size() == i + 1u;
            })) << "the unit's numbered reports arrived";
        }
    }
    const auto frames = unit->receivedFrames();
    ASSERT_EQ(frames.size(), 61u);
    for (uint8_t i = 0; i < 60; ++i) {
        EXPECT_EQ(frames[i + 1][2], i);
        EXPECT_EQ(numbers[i], i);
    }
    EXPECT_EQ(unit->valuesDropped(), 0u);
}

TEST_F(HidDeviceTest, ReportsAndFailuresAskTheWindowForAPass) {
    auto unit = plug();
    unit->setBehaviour(SimulatedUnit::Behaviour::Silent);
    auto device = open();
    ASSERT_TRUE(unit->waitForFrames(1, 5s));
    HidDevice::clearServiceRequest();
    EXPECT_FALSE(serviceRequested()) << "a unit that sends nothing leaves the window asleep";
    unit->sendRaw({16});
    ASSERT_TRUE(waitUntil(serviceRequested)) << "a received report asks for a pass";
    ASSERT_TRUE(waitUntil([&] { return device->hasReceived(); }));
    HidDevice::clearServiceRequest();
    unit->disconnect();
    ASSERT_TRUE(device->waitForThreadEnd(5s));
    EXPECT_TRUE(device->hasError);
    EXPECT_TRUE(serviceRequested()) << "a failed unit asks for the pass that drops it";
}

TEST_F(HidDeviceTest, RepeatedReadingsAreCountedButNeitherQueuedNorWakeTheWindow) {
    auto unit = plug();
    unit->setBehaviour(SimulatedUnit::Behaviour::Silent);
    auto device = open();
    ASSERT_TRUE(unit->waitForFrames(1, 5s));
    Channel resting(0);
    resting.ChannelValue = 100;
    Channel pressed(0);
    pressed.ChannelValue = 40000;
    const auto restingReport = encodeValues({&resting, &resting, &resting});
    const auto pressedReport = encodeValues({&pressed, &pressed, &pressed});
    const std::vector<uint8_t> config = {CMD_SAVECONFIG};
    // A report between two equal readings does not make the second one new.
    for (const auto* report : {&restingReport, &restingReport, &restingReport, &config, &restingReport,
                               &pressedReport, &restingReport, &restingReport}) {
        unit->sendRaw(*report);
    }
    uint32_t repeated = 0;
    const auto got = receive(*device, 4);
    ASSERT_TRUE(waitUntil([&] { return (repeated += device->takeRepeatedValues()) == 4; }));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0][0], CMD_VALUES);
    EXPECT_EQ(got[1][0], CMD_SAVECONFIG);
    EXPECT_EQ(got[2], payloadFrom(pressedReport));
    EXPECT_EQ(got[3], payloadFrom(restingReport));

    // The reader asks for the pass just after it queued the reports: that request is let through
    // before the window's is cleared.
    ASSERT_TRUE(waitUntil(serviceRequested));
    std::this_thread::sleep_for(100ms);
    HidDevice::clearServiceRequest();
    for (int i = 0; i < 20; ++i) {
        unit->sendRaw(restingReport);
    }
    ASSERT_TRUE(waitUntil([&] { return (repeated += device->takeRepeatedValues()) == 24; }));
    EXPECT_FALSE(serviceRequested()) << "a resting pedal leaves the window asleep";
    std::optional<Payload> payload;
    EXPECT_FALSE(device->takeReceived(payload));
}

// A stream whose readings nobody sees move: the window minimised, or every pedal at rest.
struct QuietStream {
    const char* name;
    bool watched;
    bool resting;
};

class QuietStreamTest : public SimulatedRig, public ::testing::WithParamInterface<QuietStream> {
protected:
    void TearDown() override {
        UnitReader::instance().setWatched(true);
        SimulatedRig::TearDown();
    }
};

TEST_P(QuietStreamTest, IsReadEveryOtherBeatAndLosesNothing) {
    UnitReader::instance().setWatched(GetParam().watched);
    auto unit = plug(1000);
    unit->setReadingsFrozen(GetParam().resting);
    auto device = open();
    uint64_t received = 0;
    int batches = 0;
    auto lastArrival = std::chrono::steady_clock::now() - 1s;
    const auto takeAll = [&] {
        std::optional<Payload> payload;
        uint64_t got = device->takeRepeatedValues();
        while (device->takeReceived(payload)) {
            got += (*payload)[0] == CMD_VALUES ? 1 : 0;
        }
        received += got;
        const auto now = std::chrono::steady_clock::now();
        if (got > 0 && now - lastArrival > 10ms) {
            ++batches;
        }
        lastArrival = got > 0 ? now : lastArrival;
    };
    const auto end = std::chrono::steady_clock::now() + 1s;
    while (std::chrono::steady_clock::now() < end) {
        takeAll();
        std::this_thread::sleep_for(1ms);
    }
    unit->setValuesPerSecond(0);
    EXPECT_TRUE(waitUntil([&] {
        takeAll();
        return received == unit->valuesSent();
    })) << received
        << " of " << unit->valuesSent();
    EXPECT_EQ(unit->valuesDropped(), 0u);
    EXPECT_LT(batches, 30) << "read on every beat, 40 a second";
}

INSTANTIATE_TEST_SUITE_P(MinimisedOrAtRest, QuietStreamTest,
                         ::testing::Values(QuietStream{"Minimised", false, false},
                                           QuietStream{"EveryPedalAtRest", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidDeviceTest, ReceiveSignalStaysOnAfterTheFirstReport) {
    auto unit = plug();
    unit->setBehaviour(SimulatedUnit::Behaviour::Silent);
    auto device = open();
    std::optional<Payload> payload;
    EXPECT_FALSE(device->hasReceived());
    EXPECT_FALSE(device->takeReceived(payload));
    EXPECT_FALSE(payload.has_value());
    unit->sendRaw({16});
    ASSERT_TRUE(waitUntil([&] { return device->hasReceived(); }));
    ASSERT_TRUE(device->takeReceived(payload));
    EXPECT_FALSE(device->takeReceived(payload));
    EXPECT_FALSE(payload.has_value());
    EXPECT_TRUE(device->hasReceived()) << "the receive event is never cleared";
}

TEST_F(HidDeviceTest, StopSendsTheStopReportAndEndsTheThreadPromptly) {
    auto unit = plug();
    unit->setBehaviour(SimulatedUnit::Behaviour::Silent);  // a unit that never sends keeps the thread waiting
    auto device = open();
    ASSERT_TRUE(unit->waitForFrames(1, 5s));
    const auto start = std::chrono::steady_clock::now();
    HidDevice::stopAllThreads();
    ASSERT_TRUE(device->waitForThreadEnd(4001ms));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms)
        << "stop wakes the thread instead of letting it sit";
    ASSERT_TRUE(waitUntil([&] { return unit->stopFrameReceived(); }));
    const HidFrame stop = unit->receivedFrames().back();
    EXPECT_EQ(stop[0], CMD_STOP);
    for (size_t i = 1; i < stop.size(); ++i) {
        EXPECT_EQ(stop[i], 0);
    }
    EXPECT_FALSE(device->hasError);
}

TEST_F(HidDeviceTest, StopDoesNotWaitForALongSendQueue) {
    auto unit = plug();
    auto device = open();
    ASSERT_TRUE(unit->waitForFrames(1, 5s));
    unit->setBehaviour(SimulatedUnit::Behaviour::Stalled);  // every write now takes its full timeout
    for (int i = 0; i < 500; ++i) {
        device->queueReport(std::vector<uint8_t>{3, 0});
    }
    const auto start = std::chrono::steady_clock::now();
    HidDevice::stopAllThreads();
    ASSERT_TRUE(device->waitForThreadEnd(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s) << "at most the write in progress is waited for";
}

TEST_F(HidDeviceTest, UnitThatVanishesSetsTheErrorFlagAndGetsNoStopReport) {
    auto unit = plug(1000);
    auto device = open();
    ASSERT_EQ(receive(*device, 20).size(), 20u);
    unit->disconnect();
    ASSERT_TRUE(waitUntil([&] { return device->hasError.load(); }));
    ASSERT_TRUE(device->waitForThreadEnd(5s));
    std::optional<Payload> payload;
    while (device->takeReceived(payload)) {
    }
    EXPECT_FALSE(payload.has_value());
    device->queueReport(std::vector<uint8_t>{4});  // never hangs the caller
    EXPECT_FALSE(unit->stopFrameReceived());
}

// Names of this process's threads that move a unit's bytes.
size_t ioThreadCount() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string name;
        std::getline(std::ifstream(entry.path() / "comm"), name);
        count += name == "tunewell-io";
    }
    return count;
}

// One thread reads every unit. Units that vanish, units that come, and a unit whose writes stall
// must leave the others' streams flowing, and no thread may outlive the last unit.
TEST_F(HidDeviceTest, EveryUnitKeepsStreamingWhileOthersComeGoOrStall) {
    const auto flowing = [&](const std::vector<std::shared_ptr<HidDevice>>& devices) {
        for (const auto& device : devices) {
            if (receive(*device, 50).size() != 50u) {
                return false;
            }
        }
        return true;
    };
    auto first = plug(1000);
    auto firstDevice = open();
    auto second = plug(1000);
    auto secondDevice = open();
    auto third = plug(1000);
    auto thirdDevice = open();
    ASSERT_TRUE(flowing({firstDevice, secondDevice, thirdDevice}));

    second->disconnect();
    ASSERT_TRUE(secondDevice->waitForThreadEnd(5s));
    EXPECT_TRUE(secondDevice->hasError);
    EXPECT_TRUE(flowing({firstDevice, thirdDevice})) << "a unit that vanished";

    auto fourth = plug(1000);
    auto fourthDevice = open();
    EXPECT_TRUE(flowing({firstDevice, thirdDevice, fourthDevice})) << "a unit that came meanwhile";

    third->setBehaviour(SimulatedUnit::Behaviour::Stalled);  // every write now takes its full timeout
    thirdDevice->queueReport(std::vector<uint8_t>{3, 0});
    thirdDevice->queueReport(std::vector<uint8_t>{3, 0});
    EXPECT_TRUE(flowing({firstDevice, fourthDevice})) << "a unit whose writes stall";
    EXPECT_EQ(first->valuesDropped() + fourth->valuesDropped(), 0u);

    HidDevice::stopAllThreads();
    for (const auto& device : {firstDevice, thirdDevice, fourthDevice}) {
        ASSERT_TRUE(device->waitForThreadEnd(5s));
    }
    EXPECT_TRUE(waitUntil([] { return ioThreadCount() == 0; })) << "a thread outlived the last unit";
}

TEST_F(HidDeviceTest, UnitThatStopsReadingFailsTheWrite) {
    auto unit = plug();
    auto device = open();
    ASSERT_TRUE(unit->waitForFrames(1, 5s));
    unit->setBehaviour(SimulatedUnit::Behaviour::Stalled);
    for (int i = 0; i < 64; ++i) {
        device->queueReport(std::vector<uint8_t>{3, 0});
    }
    ASSERT_TRUE(waitUntil([&] { return device->hasError.load(); }, 10s))
        << "a write that is not taken within 1000 ms sets the error flag";
    ASSERT_TRUE(device->waitForThreadEnd(5s));
    EXPECT_FALSE(unit->stopFrameReceived());
}

}  // namespace
