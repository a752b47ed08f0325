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

std::optional<PrivateFolder> PrivateFolder::open(const QString& path, Missing missing, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    const auto refuse = [&](const QString& reason) {
        error = QStringLiteral("The folder %1 is not a private folder of this user: %2.").arg(path, reason);
        return std::nullopt;
    };
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) {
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
    auto folder = open(own, Missing::Make, error);
    if (!folder && !sessionError.isEmpty()) {
        error = sessionError + QLatin1Char(' ') + error;
    }
    return folder;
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

int PrivateFolder::openFile(const QString& name, int flags, mode_t mode) const {
    return openat(descriptor_, QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool PrivateFolder::removeFile(const QString& name) const {
    return unlinkat(descriptor_, QFile::encodeName(name).constData(), 0) == 0 || errno == ENOENT;
}

bool PrivateFolder::replaceFile(const QString& name, const QByteArray& bytes) const {
    const QByteArray target = QFile::encodeName(name);
    const QByteArray temporary = target + ".new-" + QByteArray::number(getpid());
    const int descriptor = openFile(QString::fromLocal8Bit(temporary), O_WRONLY | O_CREAT | O_TRUNC);
    if (descriptor < 0) {
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            write(descriptor, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        written += n;
    }
    const bool complete = written == bytes.size() && fsync(descriptor) == 0;
    const int error = errno;
    close(descriptor);
    if (!complete || renameat(descriptor_, temporary.constData(), descriptor_, target.constData()) != 0) {
        const int renameError = complete ? errno : error;
        unlinkat(descriptor_, temporary.constData(), 0);
        errno = renameError;
        return false;
    }
    return true;
}
