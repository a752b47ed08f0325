/*
 * Checks that ConcurrentQueue hands items out first in, first out, whether they go in one at a
 * time or as batches and come out through tryDequeue or takeAll. The first test makes mixed calls
 * on one thread. The second has a producer thread pushing batches while this thread drains with
 * takeAll until every value has arrived in sequence.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "concurrent_queue.h"

namespace {

TEST(ConcurrentQueue, SingleItemsAndBatchesLeaveInTheOrderTheyCame) {
    ConcurrentQueue<int> queue;
    queue.enqueue(1);
    queue.enqueue(2);
    queue.enqueue(3);
    EXPECT_EQ(queue.tryDequeue(), 1);
    const int batch[] = {4, 5};
    queue.enqueueAll(batch);
    EXPECT_EQ(queue.size(), 4u);
    // The 99 must disappear, because takeAll is expected to replace the vector's contents rather
    // than append to them.
    std::vector<int> taken{99};  // what the caller had is not the queue's
    queue.takeAll(taken);
    EXPECT_EQ(taken, (std::vector<int>{2, 3, 4, 5})) << "a single item taken before is not taken again";
    EXPECT_TRUE(queue.empty());
    queue.enqueue(6);
    EXPECT_EQ(queue.tryDequeue(), 6);
    EXPECT_EQ(queue.tryDequeue(), std::nullopt);
    // On an empty queue takeAll still clears the target, so the leftover {2, 3, 4, 5} goes.
    queue.takeAll(taken);
    EXPECT_TRUE(taken.empty());
}

TEST(ConcurrentQueue, ABatchStreamHandedBetweenThreadsLosesAndReordersNothing) {
    ConcurrentQueue<int> queue;
    constexpr int kBatches = 2000;
    constexpr int kBatchSize = 50;
    std::thread producer([&] {
        std::vector<int> batch(kBatchSize);
        for (int b = 0; b < kBatches; ++b) {
            for (int i = 0; i < kBatchSize; ++i) {
                // Values run on across batches (batch 3, item 4 is 3 * 50 + 4 = 154), so the
                // consumer can check order with a single counter.
                batch[static_cast<size_t>(i)] = b * kBatchSize + i;
            }
            queue.enqueueAll(std::span<const int>(batch));
        }
    });
    std::vector<int> taken;
    int expected = 0;
    // Busy-polls takeAll, and an empty take just loops again until all 100000 values have been
    // seen.
    while (expected < kBatches * kBatchSize) {
        queue.takeAll(taken);
        for (int value : taken) {
            ASSERT_EQ(value, expected++);
        }
    }
    producer.join();
    EXPECT_TRUE(queue.empty());
}

}  // namespace
