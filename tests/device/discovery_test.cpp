#include <gtest/gtest.h>

#include "simulated_rig.h"

namespace {

using namespace std::chrono_literals;

using Discovery = SimulatedRig;

TEST_F(Discovery, TakesOnlyInterfacesWithThePedalIdsAndReportLength) {
    struct Case {
        const char* name;
        uint16_t vendor, product, outputLength;
        bool taken;
    };
    const Case cases[] = {
        {"pedal unit", 0x03EB, 0x2406, 65, true},
        {"64-byte output report", 0x03EB, 0x2406, 64, false},
        {"other product", 0x03EB, 0x2407, 65, false},
        {"other vendor", 0x03EC, 0x2406, 65, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto unit = std::make_shared<SimulatedUnit>(c.name, 0);
        HidEnvironment environment = HidEnvironment::simulated(0, 0);
        environment.simulatedBackend->plug({"/sim/x", c.vendor, c.product, 65, c.outputLength}, unit);
        auto device = HidDevice::openNewUnit(*environment.backend, {});
        EXPECT_EQ(device != nullptr, c.taken);
        if (device) {
            EXPECT_TRUE(unit->waitForFrames(1, 5s));
            EXPECT_EQ(unit->receivedFrames()[0][1], CMD_COMSTART) << "the identity request follows at once";
            HidDevice::stopAllThreads();
            device.reset();
            HidDevice::clearStopSignal();
        }
    }
}

TEST_F(Discovery, FindsUnitsInEnumerationOrderAndNeverTwice) {
    plug();
    plug();
    auto first = open();
    auto second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->path(), HidEnvironment::simulatedPath(1));
    EXPECT_EQ(second->path(), HidEnvironment::simulatedPath(2));
    EXPECT_EQ(open(), nullptr);
    EXPECT_EQ(environment.simulatedUnits[0]->connectionCount(), 1u) << "a listed unit is not opened again";
}

TEST_F(Discovery, SkipsAUnitThatCannotBeOpened) {
    plug();
    environment.simulatedBackend->plug({"/sim/gone", 0x03EB, 0x2406, 65, 65}, nullptr);
    environment.simulatedBackend->unplug("/sim/gone");
    EXPECT_NE(open(), nullptr);
    EXPECT_EQ(open(), nullptr);
}

}  // namespace
