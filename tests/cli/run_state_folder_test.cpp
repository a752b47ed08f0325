/*
 * Checks that RunRegistry refuses a state folder or lock that another user controls or that others
 * may enter, and that it never creates or reads its files through a symlink. Each test works in a
 * temporary folder given mode 01777 like /tmp, so another user can plant things in it. Cases that
 * need another user go through AnotherUser and are skipped when canPlay is false. After each case
 * the loop deletes everything planted, so the next case starts from an empty folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

#include "another_user.h"
#include "run_registry.h"

namespace {

// The registry's files in these tests carry this serial as four hex digits, as in run-01A2.lock.
constexpr uint32_t kSerial = 0x01A2;

class RunStateFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(top.isValid());
        // Others may make their own things here, as in /tmp.
        ASSERT_EQ(chmod(top.path().toLocal8Bit().constData(), 01777), 0);
    }

public:
    // Where the cases plant things.
    QString path(const QString& name) const { return top.filePath(name); }

    QTemporaryDir top;
    // Members initialise in declaration order, so top exists before path uses it here.
    const QString state = path(QStringLiteral("state"));
    const QString target = path(QStringLiteral("target"));
};

// A planted layout, the function that makes it (false when it could not be made), and whether it
// needs another user.
struct PlantedCase {
    const char* what;
    std::function<bool(RunStateFolder&)> plant;
    bool needsAnotherUser;
};

// chmod follows mkdir because the umask can narrow mkdir's mode; under umask 077, 0755 would
// otherwise become 0700 and the "others may enter" case would test nothing.
bool ownFolder(const QString& path, mode_t mode) {
    return mkdir(path.toLocal8Bit().constData(), mode) == 0 &&
           chmod(path.toLocal8Bit().constData(), mode) == 0;
}

TEST_F(RunStateFolder, IsUsedOnlyWhenItIsTheUsersOwnAndItsLockIsNoSymlink) {
    const auto lockFile = [](const RunStateFolder& t) { return t.state + QStringLiteral("/run-01A2.lock"); };
    const PlantedCase cases[] = {
        {"another user's folder", [](RunStateFolder& t) { return AnotherUser::makesFolder(t.state, 0700); },
         true},
        {"another user's folder open to all, its lock a symlink",
         [&](RunStateFolder& t) {
             return AnotherUser::makesFolder(t.state) && AnotherUser::makesSymlink(lockFile(t), t.target);
         },
         true},
        {"another user's symlink to a folder of the user's",
         [](RunStateFolder& t) {
             return ownFolder(t.path(QStringLiteral("mine")), 0700) &&
                    AnotherUser::makesSymlink(t.state, t.path(QStringLiteral("mine")));
         },
         true},
        {"a folder of the user's that others may enter",
         [](RunStateFolder& t) { return ownFolder(t.state, 0755); }, false},
        {"a folder of the user's, its lock a symlink",
         [&](RunStateFolder& t) { return ownFolder(t.state, 0700) && QFile::link(t.target, lockFile(t)); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Skipped rather than failed, since only root can act as another user.
        if (c.needsAnotherUser && !AnotherUser::canPlay()) {
            continue;  // needs root to be another user
        }
        ASSERT_TRUE(c.plant(*this));
        RunRegistry registry(state, kSerial);
        // lock must give up within the second, not wait on a folder it refuses.
        EXPECT_FALSE(registry.lock(std::chrono::seconds(1)));
        // lockHeld false shows the lock was refused, not lost to another run holding it.
        EXPECT_FALSE(registry.lockHeld()) << "refused, not held by another run";
        EXPECT_FALSE(QFileInfo::exists(target)) << "nothing was made through a symlink";
        for (const QString& made :
             QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
            // Symlinks are removed as links, so cleanup never recurses into the folder one points
            // to.
            ASSERT_TRUE(QFileInfo(path(made)).isSymLink() ? QFile::remove(path(made))
                                                          : QDir(path(made)).removeRecursively());
        }
    }
}

TEST_F(RunStateFolder, MakesItsFolderPrivateAndReadsNothingThroughASymlink) {
    RunRegistry registry(state, kSerial);
    ASSERT_TRUE(registry.lock(std::chrono::seconds(1)));
    struct stat status {};
    // lstat reads the folder itself, not what a symlink at that path would point to.
    ASSERT_EQ(lstat(state.toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // A list naming a live run (this process), reached only through symlinks.
    QFile runs(target);
    ASSERT_TRUE(runs.open(QIODevice::WriteOnly));
    // The list names this process, so a registry that followed the symlink would report a live
    // run.
    runs.write(QByteArray::number(getpid()) + '\n');
    runs.close();
    ASSERT_TRUE(QFile::link(target, state + QStringLiteral("/run-01A2.runs")));
    ASSERT_TRUE(QFile::link(target, registry.originalSettingsPath()));
    // Empty shows the runs list reached only through a symlink was not read.
    EXPECT_TRUE(registry.liveRuns().empty());

    // clear must remove the symlinks themselves; the next two checks tell that apart from deleting
    // their target.
    registry.clear();
    EXPECT_FALSE(QFileInfo(registry.originalSettingsPath()).isSymLink());
    EXPECT_TRUE(QFile::exists(target)) << "the symlinks went, not what they pointed to";
}

}  // namespace
