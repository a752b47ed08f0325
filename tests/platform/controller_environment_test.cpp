#include <gtest/gtest.h>

#include <cstdlib>

#include "controller_environment.h"

namespace {

TEST(ControllerEnvironment, SimulatesTheNumberOfPadsAskedFor) {
    struct Case {
        const char* value;
        size_t pads;
    };
    const Case cases[] = {{"2", 2}, {"0", 0}, {"pads", 0}, {"-3", 0}, {"500", 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("TUNEWELL_SIMULATE_PADS", c.value, 1);
        const auto environment = ControllerEnvironment::fromEnvironment();
        ::unsetenv("TUNEWELL_SIMULATE_PADS");
        ASSERT_NE(environment.simulatedBackend, nullptr);
        EXPECT_EQ(environment.simulatedPads.size(), c.pads);
        environment.backend->findDevices();
        EXPECT_EQ(environment.backend->openControllerCount(), c.pads);
    }
}

}  // namespace
