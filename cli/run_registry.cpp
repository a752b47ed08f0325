#include "run_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <csignal>

#include "command_line.h"

RunRegistry::RunRegistry(const QString& directory, uint32_t serial)
    : directory_(directory), baseName_(QStringLiteral("run-") + QString::fromStdString(serialText(serial))) {}

RunRegistry::~RunRegistry() {
    unlock();
}

QString RunRegistry::defaultDirectory() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        return QFile::decodeName(runtime) + QStringLiteral("/quorvane-tunewell");
    }
    return QDir::tempPath() + QStringLiteral("/quorvane-tunewell-") + QString::number(getuid());
}

bool RunRegistry::lock() {
    if (lockFd_ >= 0) {
        return true;
    }
    // Only the user may read or change what the runs keep.
    if (!QDir().mkpath(directory_) ||
        !QFile::setPermissions(directory_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        return false;
    }
    const QByteArray path =
        QFile::encodeName(directory_ + QLatin1Char('/') + baseName_ + QStringLiteral(".lock"));
    lockFd_ = open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        return false;
    }
    while (flock(lockFd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            unlock();
            return false;
        }
    }
    return true;
}

void RunRegistry::unlock() {
    if (lockFd_ >= 0) {
        close(lockFd_);  // releases the lock
        lockFd_ = -1;
    }
}

QString RunRegistry::originalSettingsPath() const {
    return directory_ + QLatin1Char('/') + baseName_ + QStringLiteral(".xml");
}

std::vector<pid_t> RunRegistry::readRuns() const {
    QFile file(directory_ + QLatin1Char('/') + baseName_ + QStringLiteral(".runs"));
    std::vector<pid_t> runs;
    if (!file.open(QIODevice::ReadOnly)) {
        return runs;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        bool ok = false;
        const int pid = line.trimmed().toInt(&ok);
        if (ok && pid > 0) {
            runs.push_back(pid);
        }
    }
    return runs;
}

void RunRegistry::writeRuns(const std::vector<pid_t>& runs) const {
    QSaveFile file(directory_ + QLatin1Char('/') + baseName_ + QStringLiteral(".runs"));
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    for (pid_t pid : runs) {
        file.write(QByteArray::number(pid) + '\n');
    }
    file.commit();
}

std::vector<pid_t> RunRegistry::liveRuns() const {
    std::vector<pid_t> runs = readRuns();
    std::erase_if(runs, [](pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; });
    return runs;
}

void RunRegistry::addRun(pid_t pid) {
    std::vector<pid_t> runs = liveRuns();
    runs.push_back(pid);
    writeRuns(runs);
}

void RunRegistry::removeRun(pid_t pid) {
    std::vector<pid_t> runs = liveRuns();
    std::erase(runs, pid);
    writeRuns(runs);
}

void RunRegistry::clear() {
    QFile::remove(originalSettingsPath());
    QFile::remove(directory_ + QLatin1Char('/') + baseName_ + QStringLiteral(".runs"));
}
