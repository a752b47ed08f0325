#include "instance_lock.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <memory>

namespace {

TEST(InstanceLock, OneHolderAtATimeAndTheNextAfterIt) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tunewell.lock"));
    auto first = std::make_unique<InstanceLock>(path);
    EXPECT_TRUE(first->acquired());
    EXPECT_FALSE(InstanceLock(path).acquired());
    first.reset();
    EXPECT_TRUE(InstanceLock(path).acquired());
}

TEST(InstanceLock, ALockLeftByACopyThatCrashedIsTakenOver) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tunewell.lock"));
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(QByteArray::number(gone) + "\nquorvane-tunewell\n" + QSysInfo::machineHostName().toUtf8() +
                "\n");
    stale.close();
    EXPECT_TRUE(InstanceLock(path).acquired());
}

}  // namespace
