#include <gtest/gtest.h>

#include <thread>

#include "manual_reset_event.h"
#include "wait.h"

namespace {

using namespace std::chrono_literals;

TEST(ManualResetEvent, StaysSetUntilReset) {
    ManualResetEvent event;
    EXPECT_FALSE(event.isSet());
    event.set();
    event.set();
    EXPECT_TRUE(event.isSet());
    EXPECT_TRUE(event.isSet());
    event.reset();
    EXPECT_FALSE(event.isSet());
}

TEST(WaitForAny, EarlierDescriptorWinsWhenSeveralAreSet) {
    ManualResetEvent first, second;
    second.set();
    first.set();
    const int list[] = {first.descriptor(), second.descriptor()};
    EXPECT_EQ(waitForAny(list, 100ms), 0);
    first.reset();
    EXPECT_EQ(waitForAny(list, 100ms), 1);
}

TEST(WaitForAny, TimesOutWhenNothingIsSet) {
    ManualResetEvent event;
    const int list[] = {event.descriptor()};
    EXPECT_EQ(waitForAny(list, 5ms), kWaitTimedOut);
}

TEST(WaitForAny, WakesWhenAnotherThreadSets) {
    ManualResetEvent event;
    std::thread setter([&] { event.set(); });
    const int list[] = {event.descriptor()};
    EXPECT_EQ(waitForAny(list, 5000ms), 0);
    setter.join();
}

TEST(WaitForAny, ClosedDescriptorIsAFailure) {
    const int list[] = {987654};
    EXPECT_EQ(waitForAny(list, 5ms), kWaitFailed);
}

}  // namespace
