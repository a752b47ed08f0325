#include "private_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Names tried in the temporary folder before giving up: another user may have made some first.
constexpr int kTemporaryNames = 16;

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the folder open at `descriptor` is not this user's private folder; empty when it is.
QString whyNotPrivate(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return systemError(errno);
    }
    if (status.st_uid != geteuid()) {
        return QStringLiteral("it belongs to another user (uid %1)").arg(status.st_uid);
    }
    if ((status.st_mode & 07777) != 0700) {
        return QStringLiteral("its mode is %1, not 0700").arg(status.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    return {};
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::open(const QString& given, Missing missing, QString& error) {
    // "a/lnk/", "a//lnk" or "a/lnk/." would follow the symlink lnk despite O_NOFOLLOW: only a last
    // step that names the folder itself is checked.
    const QString path = QDir::cleanPath(given);
    const QByteArray name = QFile::encodeName(path);
    const auto refuse = [&](const QString& reason) {
        error = QStringLiteral("The folder %1 is not a private folder of this user: %2.").arg(path, reason);
        return std::nullopt;
    };
    if (given.isEmpty() || !QDir::isAbsolutePath(path)) {
        return refuse(QStringLiteral("it is not an absolute path"));
    }
    // Made by this process or already there; which one is told by the checks below, not by mkdir.
    if (missing == Missing::Make && mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        return refuse(systemError(errno));
    }
    const int descriptor = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        // O_NOFOLLOW on a symlink, O_DIRECTORY on anything else.
        return refuse(errno == ELOOP || errno == ENOTDIR ? QStringLiteral("it is a symlink or not a folder")
                                                         : systemError(errno));
    }
    if (const QString reason = whyNotPrivate(descriptor); !reason.isEmpty()) {
        close(descriptor);
        return refuse(reason);
    }
    return PrivateFolder(path, descriptor);
}

std::optional<PrivateFolder> PrivateFolder::runtime(QString& error) {
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString sessionError;
    if (!session.isEmpty()) {
        if (auto folder = open(session, Missing::Refuse, sessionError)) {
            return folder;
        }
    }
    const QString own = QDir::tempPath() + QStringLiteral("/quorvane-tunewell-") + QString::number(geteuid());
    for (int taken = 0; taken < kTemporaryNames; ++taken) {
        QString nameError;
        auto folder = open(taken == 0 ? own : own + QLatin1Char('-') + QString::number(taken), Missing::Make,
                           nameError);
        if (folder) {
            return folder;
        }
        if (taken == 0) {
            error = nameError;
        }
    }
    if (!sessionError.isEmpty()) {
        error = sessionError + QLatin1Char(' ') + error;
    }
    return std::nullopt;
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            close(descriptor_);
        }
        path_ = std::move(other.path_);
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

PrivateFolder::~PrivateFolder() {
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

QString PrivateFolder::filePath(const QString& name) const {
    return path_ + QLatin1Char('/') + name;
}

QString PrivateFolder::reachPath(const QString& name) const {
    return QStringLiteral("/proc/self/fd/%1/").arg(descriptor_) + name;
}

int PrivateFolder::openFile(const QString& name, int flags, mode_t mode) const {
    return openat(descriptor_, QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool PrivateFolder::hasFile(const QString& name) const {
    struct stat status {};
    return fstatat(descriptor_, QFile::encodeName(name).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PrivateFolder::removeFile(const QString& name) const {
    return unlinkat(descriptor_, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

bool PrivateFolder::replaceFile(const QString& name, const QByteArray& bytes) const {
    const QByteArray target = QFile::encodeName(name);
    // A name of this process's own, so that two writers of one file never share it.
    const QByteArray written = target + ".new-" + QByteArray::number(getpid());
    // Whatever a run that died left under the new name, a symlink too, goes first.
    unlinkat(descriptor_, written.constData(), 0);
    const int descriptor =
        openat(descriptor_, written.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t sent =
            write(descriptor, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            break;
        }
        done += sent;
    }
    const bool complete = done == bytes.size() && fsync(descriptor) == 0;
    const int writeError = errno;
    close(descriptor);
    if (!complete || renameat(descriptor_, written.constData(), descriptor_, target.constData()) != 0) {
        const int error = complete ? errno : writeError;
        unlinkat(descriptor_, written.constData(), 0);
        errno = error;
        return false;
    }
    return true;
}
