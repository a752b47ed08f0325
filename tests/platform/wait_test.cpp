#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// Threads set the event while another resets it, as the units' threads and the window do with the
// service event. Whatever the interleaving, a set after the last reset must leave the descriptor
// readable, and a reset after the last set must leave it quiet: a waiter is never left asleep on
// a set event, nor woken again and again by a reset one.
TEST(ManualResetEvent, DescriptorFollowsTheStateUnderConcurrentUse) {
    ManualResetEvent event;
    const int list[] = {event.descriptor()};
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> go{false};
        std::vector<std::thread> setters;
        for (int t = 0; t < 3; ++t) {
            setters.emplace_back([&] {
                while (!go) {
                }
                for (int i = 0; i < 20; ++i) {
                    event.set();
                }
            });
        }
        go = true;
        for (int i = 0; i < 20; ++i) {
            event.reset();
        }
        for (auto& setter : setters) {
            setter.join();
        }
        const bool set = event.isSet();
        EXPECT_EQ(waitForAny(list, 0ms) == 0, set) << "round " << round;
        event.set();
        ASSERT_EQ(waitForAny(list, 0ms), 0) << "a set after the last reset wakes a waiter, round " << round;
        event.reset();
        ASSERT_EQ(waitForAny(list, 0ms), kWaitTimedOut) << "a reset leaves nothing to wake, round " << round;
    }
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
