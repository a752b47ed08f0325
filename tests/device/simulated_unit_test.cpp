/*
 * Runs simulated units through a SimulatedRig: plug attaches a unit, open gives a host-side
 * HidDevice, and receive collects the payloads the host gets. The tests check the unit's answers
 * to load and store commands, its moving readings and its short frames. They also check the trace
 * it appends to, one line per frame, when TUNEWELL_SIMULATE_TRACE names a file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <regex>

#include "payload.h"
#include "simulated_rig.h"

namespace {

using namespace std::chrono_literals;

using SimulatedUnitTest = SimulatedRig;

TEST_F(SimulatedUnitTest, AnswersIdentityAndLoadWithItsSettings) {
    auto unit = plug();
    Channel brake(1);
    brake.CalcType = OnePoint;
    brake.OnePointValue = 321;
    unit->setUnitChannel(brake);
    auto device = open();
    device->queueReport(encodeCommand(CMD_LOADCONFIG));
    // The identity reply comes ahead of the three configuration reports the load command brings.
    const auto replies = receive(*device, 4);
    ASSERT_EQ(replies.size(), 4u);
    const FirmwareIdentity id = decodeIdentity(replies[0]);
    EXPECT_EQ(id.buildNumber, 23);
    EXPECT_EQ(id.serialNumber, 0x1A2u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(replies[1 + i][0], CMD_LOADCONFIG);
        EXPECT_EQ(replies[1 + i][1], i) << "one report per channel, the throttle's last";
    }
    Channel decoded(1);
    // replies[2] is the brake's report, index 1, and must carry the one-point settings given to
    // the unit.
    decodeConfig(decoded, replies[2]);
    EXPECT_TRUE(decoded.sameSettings(brake));
}

TEST_F(SimulatedUnitTest, TakesConfigurationAndAcknowledgesTheStoreCommand) {
    auto unit = plug();
    auto device = open();
    Channel throttle(2);
    throttle.DeadZoneMin = 777;
    device->queueReport(encodeConfig(throttle));
    device->queueReport(encodeCommand(CMD_SAVECONFIG));
    const auto replies = receive(*device, 2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1][0], CMD_SAVECONFIG);
    // unitChannel is the live setting and savedChannel the stored one; after the store command
    // both must carry the new dead zone.
    EXPECT_EQ(unit->unitChannel(2).DeadZoneMin, 777);
    EXPECT_EQ(unit->savedChannel(2).DeadZoneMin, 777);
}

TEST_F(SimulatedUnitTest, StreamsMovingReadingsAtItsRate) {
    auto unit = plug(1000);
    auto device = open();
    const auto payloads = receive(*device, 300);
    ASSERT_EQ(payloads.size(), 300u);
    int distinctRaw = 0;
    // Starting at -1, below any 16-bit reading, makes the first values report count as a change.
    int32_t last = -1;
    for (const auto& p : payloads) {
        if (p[0] != CMD_VALUES) {
            continue;
        }
        Channel c(0);
        decodeChannelValues(c, p);
        EXPECT_GE(c.ChannelValueCalculated, 0);
        distinctRaw += c.ChannelValue != last;
        last = c.ChannelValue;
    }
    EXPECT_GT(distinctRaw, 10) << "the pedals move";
}

TEST_F(SimulatedUnitTest, ShortAndGarbledFramesArriveZeroFilled) {
    auto unit = plug(1000);
    unit->setBehaviour(SimulatedUnit::Behaviour::ShortFrames);
    auto device = open();
    const auto payloads = receive(*device, 50);
    ASSERT_EQ(payloads.size(), 50u);
    int values = 0;
    for (const Payload& p : payloads) {
        if (p[0] != CMD_VALUES) {
            continue;  // the identity reply is a whole report
        }
        ++values;
        // Bytes 1 to 6 are the clutch's readings; every byte after them must be zero.
        for (size_t b = 7; b < kPayloadSize; ++b) {
            ASSERT_EQ(p[b], 0);
        }
    }
    EXPECT_GE(values, 40);
}

// A trace file that the simulated units made inside `body` write to; its lines once they are gone.
std::vector<std::string> traceOf(const std::function<void()>& body) {
    // mkstemp creates the file and fills in the XXXXXX, giving each call its own path. The
    // descriptor is closed at once, and the path reaches the units through the environment.
    char path[] = "/tmp/tunewell-trace-XXXXXX";
    const int fd = ::mkstemp(path);
    EXPECT_GE(fd, 0);
    ::close(fd);
    ::setenv("TUNEWELL_SIMULATE_TRACE", path, 1);
    // Clearing the stop signal before and after the body keeps one raised by stopAllThreads inside
    // it from reaching other tests.
    HidDevice::clearStopSignal();
    body();
    ::unsetenv("TUNEWELL_SIMULATE_TRACE");
    HidDevice::clearStopSignal();
    std::ifstream trace(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(trace, line);) {
        lines.push_back(line);
    }
    ::unlink(path);
    return lines;
}

TEST(SimulatedUnitTrace, AppendsOneLinePerFrameEachWay) {
    const std::vector<std::string> lines = traceOf([] {
        // This order makes the stop report the last frame: wait for the identity reply, stop the
        // threads, drop the device, then wait until the unit has the stop report.
        HidEnvironment environment = HidEnvironment::simulated(1, 0);
        auto device = HidDevice::openNewUnit(*environment.backend, {});
        ASSERT_TRUE(waitUntil([&] { return device->hasReceived(); }));
        HidDevice::stopAllThreads();
        device.reset();
        ASSERT_TRUE(waitUntil([&] { return environment.simulatedUnits[0]->stopFrameReceived(); }));
    });
    ASSERT_EQ(lines.size(), 3u) << "identity request, identity reply, stop report";
    // Each line is a timestamp with six decimals, the unit's name, the direction and the frame in
    // lowercase hex. A received frame starts with report id 00, so 00 01 is the identity request
    // and 0f is the stop code. The sent identity reply has build 0x17 = 23 in its bytes 4 and 5.
    const std::regex format(R"(\d+\.\d{6} unit1 (recv|send)( [0-9a-f]{2})+)");
    for (const auto& line : lines) {
        EXPECT_TRUE(std::regex_match(line, format)) << line;
    }
    EXPECT_NE(lines[0].find(" recv 00 01 00"), std::string::npos);
    EXPECT_NE(lines[1].find(" send 01 00 00 00 17 00"), std::string::npos);
    EXPECT_NE(lines[2].find(" recv 0f 00"), std::string::npos);
}

TEST(SimulatedUnitTrace, AUnitSwitchedOffTakesTheStopReportOfAHostThatLeftItsReportsUnread) {
    // The program's last moments: its stop report written, its handle closed with the unit's
    // readings still unread, and the unit switched off before it got round to its wire.
    const std::vector<std::string> lines = traceOf([] {
        HidEnvironment environment = HidEnvironment::simulated(1, 0);
        SimulatedUnit& unit = *environment.simulatedUnits[0];
        unit.setBehaviour(SimulatedUnit::Behaviour::Stalled);
        HidOpenResult opened = environment.backend->open(HidEnvironment::simulatedPath(1));
        ASSERT_TRUE(opened.handle);
        const Channel clutch(0), brake(1), throttle(2);
        unit.sendRaw(encodeValues({&clutch, &brake, &throttle}));
        HidFrame stop{};
        stop[0] = CMD_STOP;
        ASSERT_TRUE(opened.handle->writeFrame(stop, 1s));
        opened.handle.reset();
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(" recv 0f 00"), std::string::npos) << "the stop report was lost";
}

}  // namespace
