/*
 * Checks that an InstanceLock on a file path is held by one object at a time, passes to the next
 * once the holder is destroyed, and is taken over when a crashed copy left it behind.
 */
#include "instance_lock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "crashed_copy.h"

namespace {

TEST(InstanceLock, OneHolderAtATimeAndTheNextAfterIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tunewell.lock"));
    auto first = std::make_unique<InstanceLock>(path);
    EXPECT_TRUE(first->acquired());
    EXPECT_FALSE(InstanceLock(path).acquired());
    // Destroying the holder gives the lock up, so the next lock on the same path gets it.
    first.reset();
    EXPECT_TRUE(InstanceLock(path).acquired());
}

TEST(InstanceLock, ALockLeftByACopyThatCrashedIsTakenOver) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tunewell.lock"));
    ASSERT_TRUE(leaveStaleLock(path));
    EXPECT_TRUE(InstanceLock(path).acquired());
}

}  // namespace
