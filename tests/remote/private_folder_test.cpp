/*
 * Checks how PrivateFolder decides whether a path is a folder of this user alone. It takes a real
 * folder of this user with mode 0700, and may make one when none exists. It refuses symlinks,
 * files, wider modes and other users' folders, and gives a reason. It also checks that a taken
 * folder never opens or removes a file through a symlink. Last, it checks how
 * PrivateFolder::runtime picks the session folder from XDG_RUNTIME_DIR or falls back to numbered
 * names under TMPDIR. Cases that need a second user run only when AnotherUser::canPlay() is true.
 */
#include "private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "another_user.h"

namespace {

// Gives the path's own permission bits with setuid, setgid and sticky kept, so 01777 reads back as
// 01777. lstat does not follow a symlink, so a link reports its own mode. A path that cannot be
// stat'ed gives 0, which no check here expects.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return lstat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// One row of the table below: how the path is prepared, whether a missing folder may be made, and
// the refusal text expected after the error's fixed prefix.
struct FolderCase {
    const char* what;
    std::function<bool(const QString& path)> make;  // what is at the path beforehand
    PrivateFolder::Missing missing;
    const char* refusal;  // nullptr: taken
    // Rows with this set are skipped unless AnotherUser::canPlay() is true.
    bool needsAnotherUser;
    const char* spelling = "";  // added to the path given: the same folder, spelt otherwise
};

TEST(PrivateFolder, TakesOnlyAFolderOfThisUsersOwn) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString own = top.filePath(QStringLiteral("own"));
    // A private folder of this user for the symlink rows to point at, so any refusal of them comes
    // from the link itself and not from its target.
    ASSERT_TRUE(QDir().mkdir(own) &&
                QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const auto nothing = [](const QString&) { return true; };
    // Makes the folder, then sets its mode with chmod, because mkdir's mode is narrowed by the
    // umask; without the chmod, 01777 could lose its group and other bits.
    const auto folderWithMode = [](mode_t mode) {
        return [mode](const QString& path) {
            return mkdir(path.toLocal8Bit().constData(), mode) == 0 &&
                   chmod(path.toLocal8Bit().constData(), mode) == 0;
        };
    };
    // With a trailing slash, a real folder is still taken and its path comes back without the
    // slash. A symlink is refused however the path is spelt, although a slash or dot after a
    // link's name makes the system resolve it to its target.
    const FolderCase cases[] = {
        {"a folder of its own", folderWithMode(0700), PrivateFolder::Missing::Refuse, nullptr, false},
        {"none, made here", nothing, PrivateFolder::Missing::Make, nullptr, false},
        {"none, and none made", nothing, PrivateFolder::Missing::Refuse, "No such file or directory", false},
        {"a folder others may enter", folderWithMode(0755), PrivateFolder::Missing::Make,
         "its mode is 0755, not 0700", false},
        {"a folder open to all", folderWithMode(01777), PrivateFolder::Missing::Make,
         "its mode is 1777, not 0700", false},
        {"a symlink to a folder of its own", [&](const QString& path) { return QFile::link(own, path); },
         PrivateFolder::Missing::Make, "it is a symlink or not a folder", false},
        {"a file", [](const QString& path) { return QFile(path).open(QIODevice::WriteOnly); },
         PrivateFolder::Missing::Make, "it is a symlink or not a folder", false},
        {"a folder of its own, with a trailing slash", folderWithMode(0700), PrivateFolder::Missing::Refuse,
         nullptr, false, "/"},
        {"a symlink to a folder of its own, with a trailing slash",
         [&](const QString& path) { return QFile::link(own, path); }, PrivateFolder::Missing::Make,
         "it is a symlink or not a folder", false, "/"},
        {"a symlink to a folder of its own, with a doubled slash",
         [&](const QString& path) { return QFile::link(own, path); }, PrivateFolder::Missing::Refuse,
         "it is a symlink or not a folder", false, "//"},
        {"a symlink to a folder of its own, with a dot",
         [&](const QString& path) { return QFile::link(own, path); }, PrivateFolder::Missing::Refuse,
         "it is a symlink or not a folder", false, "/./"},
        {"another user's folder, closed to others",
         [](const QString& path) { return AnotherUser::makesFolder(path, 0700); },
         PrivateFolder::Missing::Make, "it belongs to another user (uid 65534)", true},
        {"another user's symlink to a folder of its own",
         [&](const QString& path) { return AnotherUser::makesSymlink(path, own); },
         PrivateFolder::Missing::Make, "it is a symlink or not a folder", true},
    };
    // A sticky, world-writable top lets the other user create case folders and links in it;
    // without this the rows that need another user could not prepare their paths.
    if (AnotherUser::canPlay()) {
        ASSERT_EQ(chmod(top.path().toLocal8Bit().constData(), 01777), 0)
            << "another user may make things here";
    }
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsAnotherUser && !AnotherUser::canPlay()) {
            continue;  // needs root to be another user
        }
        // The number goes up only for rows that run, so each row gets a fresh, unused path.
        const QString path = top.filePath(QStringLiteral("case%1").arg(++index));
        ASSERT_TRUE(c.make(path));
        QString error;
        // The spelling is added only to what is opened. The expected path and the error both name
        // the plain path, so the folder reports itself without the added slashes or dot.
        const auto folder = PrivateFolder::open(path + QLatin1String(c.spelling), c.missing, error);
        if (!c.refusal) {
            ASSERT_TRUE(folder) << error.toStdString();
            EXPECT_EQ(folder->path(), path);
            // A taken folder ends at mode 0700, whether it was found that way or made here.
            EXPECT_EQ(modeOf(path), 0700u);
        } else {
            EXPECT_FALSE(folder);
            EXPECT_EQ(error, QStringLiteral("The folder %1 is not a private folder of this user: %2.")
                                 .arg(path, QLatin1String(c.refusal)));
        }
    }
}

TEST(PrivateFolder, NeverFollowsASymlinkInIt) {
    QTemporaryDir top;
    QString error;
    const auto folder =
        PrivateFolder::open(top.filePath(QStringLiteral("state")), PrivateFolder::Missing::Make, error);
    ASSERT_TRUE(folder) << error.toStdString();
    const QString target = top.filePath(QStringLiteral("target"));
    // A symlink planted inside the taken folder, pointing at a target that does not exist yet.
    ASSERT_TRUE(QFile::link(target, folder->filePath(QStringLiteral("planted"))));

    // O_CREAT through a dangling link would normally create the target; here the open must fail
    // with ELOOP and make nothing.
    EXPECT_LT(folder->openFile(QStringLiteral("planted"), O_RDWR | O_CREAT), 0);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(QFile::exists(target)) << "nothing was made through the symlink";
    // The target is made now so the removal below can show that only the link goes and the file it
    // points to stays.
    ASSERT_TRUE(QFile(target).open(QIODevice::WriteOnly));
    EXPECT_TRUE(folder->removeFile(QStringLiteral("planted")));
    EXPECT_TRUE(QFile::exists(target)) << "the symlink went, not what it pointed to";
    EXPECT_FALSE(QFileInfo(folder->filePath(QStringLiteral("planted"))).isSymLink());
}

// Sets environment variables for one test, and puts them back after it.
class EnvironmentFor {
public:
    // Saves a variable only on its first set, so after several sets the destructor still restores
    // the value from before the test; an unset variable is saved as nullopt. A null QString unsets
    // the variable, while an empty but non-null QString sets it to the empty string.
    void set(const char* name, const QString& value) {
        if (!saved_.contains(name)) {
            saved_.emplace(name,
                           std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
        }
        if (value.isNull()) {
            unsetenv(name);
        } else {
            setenv(name, value.toLocal8Bit().constData(), 1);
        }
    }
    // Puts back every variable that was touched, and unsets those that were not set before.
    ~EnvironmentFor() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

private:
    // Original value per variable name; nullopt means the variable was unset.
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(PrivateFolder, TheRuntimeFolderIsTheSessionsOrOneMadeInTheTemporaryFolder) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // TMPDIR will point at a folder that another user can also write in, so that user can take the
    // fallback names first.
    const QString temporary = AnotherUser::makeSharedTemporaryFolder(top.path());
    ASSERT_FALSE(temporary.isEmpty());
    const QString session = top.filePath(QStringLiteral("session"));
    ASSERT_EQ(mkdir(session.toLocal8Bit().constData(), 0700), 0);
    // The first fallback name is TMPDIR, a fixed prefix and the effective uid; for uid 1000 it
    // ends in the prefix followed by 1000.
    const QString ownInTemporary =
        temporary + QStringLiteral("/quorvane-tunewell-") + QString::number(geteuid());
    const QString openSession = top.filePath(QStringLiteral("open-session"));
    ASSERT_EQ(mkdir(openSession.toLocal8Bit().constData(), 0755), 0);

    EnvironmentFor environment;
    environment.set("TMPDIR", temporary);
    QString error;

    // A private session folder is used as it is, and nothing is made in TMPDIR.
    environment.set("XDG_RUNTIME_DIR", session);
    auto folder = PrivateFolder::runtime(error);
    ASSERT_TRUE(folder) << error.toStdString();
    EXPECT_EQ(folder->path(), session);
    EXPECT_FALSE(QFileInfo::exists(ownInTemporary));

    // An unset, empty or mode-0755 XDG_RUNTIME_DIR all lead to the fallback folder, which is made
    // or reused with mode 0700.
    for (const QString& unusable : {QString(), QString(""), openSession}) {
        SCOPED_TRACE(unusable.toStdString());
        environment.set("XDG_RUNTIME_DIR", unusable);
        folder = PrivateFolder::runtime(error);
        ASSERT_TRUE(folder) << error.toStdString();
        EXPECT_EQ(folder->path(), ownInTemporary);
        EXPECT_EQ(modeOf(ownInTemporary), 0700u);
    }

    if (!AnotherUser::canPlay()) {
        GTEST_SKIP() << "needs root to be another user";
    }
    // Another user now owns the first name, so runtime must step to the name with -1 appended.
    ASSERT_TRUE(QDir(ownInTemporary).removeRecursively());
    ASSERT_TRUE(AnotherUser::makesFolder(ownInTemporary, 0700));
    environment.set("XDG_RUNTIME_DIR", QString());
    const QString nextName = ownInTemporary + QStringLiteral("-1");
    // Two calls in a row model the two processes that must meet at one socket, so both must reach
    // the same next name.
    for (const char* side : {"the window", "tunewell"}) {
        SCOPED_TRACE(side);
        folder = PrivateFolder::runtime(error);
        ASSERT_TRUE(folder) << "another user made the first name: " << error.toStdString();
        EXPECT_EQ(folder->path(), nextName) << "both sides take the same next name";
    }
    folder.reset();
    ASSERT_TRUE(QDir(nextName).removeRecursively());
    // With the first name and -1 through -15 all owned by another user, runtime gives up. The
    // error names the first name, not the last one tried.
    for (int taken = 1; taken < 16; ++taken) {
        ASSERT_TRUE(
            AnotherUser::makesFolder(ownInTemporary + QLatin1Char('-') + QString::number(taken), 0700));
    }
    EXPECT_FALSE(PrivateFolder::runtime(error)) << "another user made every name first";
    EXPECT_EQ(error,
              QStringLiteral("The folder %1 is not a private folder of this user: it belongs to another "
                             "user (uid 65534).")
                  .arg(ownInTemporary));
    // When the session folder is unusable and every fallback name is taken, the error reported is
    // the session folder's.
    environment.set("XDG_RUNTIME_DIR", openSession);
    EXPECT_FALSE(PrivateFolder::runtime(error));
    EXPECT_TRUE(error.startsWith(
        QStringLiteral("The folder %1 is not a private folder of this user: its mode is 0755")
            .arg(openSession)))
        << error.toStdString();
}

}  // namespace
