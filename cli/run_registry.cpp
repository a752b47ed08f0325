/*
 * Keeps, for one unit's serial, a lock file, a kept settings file and a run list in a private
 * folder, each named "run-" plus the serial text and an extension. lock() opens the folder and the
 * lock file, then takes an exclusive flock within a time bound. Every other call reaches its files
 * through the folder that lock() opened; before that, they give empty results, false or nothing.
 * The run list is read, pruned of dead processes and rewritten whole on each change. unlock(),
 * also called by the destructor, closes the kept-settings descriptor and then the lock descriptor.
 */
#include "run_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

#include "command_line.h"

// Every file name is baseName_ plus an extension, so units with different serials in one directory
// get separate files and separate locks.
RunRegistry::RunRegistry(const QString& directory, uint32_t serial)
    : directory_(directory), baseName_(QStringLiteral("run-") + QString::fromStdString(serialText(serial))) {}

RunRegistry::~RunRegistry() {
    // Closing the descriptor drops the flock, so a registry that goes out of scope never leaves
    // the unit locked.
    unlock();
}

QString RunRegistry::defaultDirectory(const PrivateFolder& runtime) {
    return runtime.filePath(QStringLiteral("quorvane-tunewell"));
}

QString RunRegistry::fileName(const char* extension) const {
    return baseName_ + QLatin1String(extension);
}

bool RunRegistry::lock(std::chrono::milliseconds bound) {
    // Reset so that lockHeld() reports only this attempt; an already open descriptor means the
    // lock is ours, and true comes back at once.
    lockHeld_ = false;
    if (lockFd_ >= 0) {
        return true;
    }
    // Only the user may read or change what the runs keep: a folder someone else made, or
    // opened to others, is not used at all.
    QString error;
    folder_ = PrivateFolder::open(directory_, PrivateFolder::Missing::Make, error);
    if (!folder_) {
        return false;
    }
    lockFd_ = folder_->openFile(fileName(".lock"), O_RDWR | O_CREAT);
    if (lockFd_ < 0) {
        return false;
    }
    // A run that hangs while it holds the lock must not keep the next game from starting.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // With LOCK_NB, flock fails at once with EWOULDBLOCK while another run holds the lock, so the
    // loop polls every 5 ms until the deadline, and retries EINTR without sleeping. Example: a 100
    // ms bound against a holder that never lets go makes about 20 tries, then returns false with
    // lockHeld() true.
    while (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if ((!held && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            lockHeld_ = held;
            unlock();
            return false;
        }
        if (held) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return true;
}

void RunRegistry::unlock() {
    closeOriginalSettings();
    if (lockFd_ >= 0) {
        close(lockFd_);  // releases the lock
        lockFd_ = -1;
    }
}

QString RunRegistry::originalSettingsPath() const {
    return directory_ + QLatin1Char('/') + fileName(".xml");
}

bool RunRegistry::hasOriginalSettings() const {
    return folder_ && folder_->hasFile(fileName(".xml"));
}

int RunRegistry::openPlainFile(const QString& name) const {
    // Not blocking: a FIFO planted there would hold the game back in open().
    const int descriptor = folder_ ? folder_->openFile(name, O_RDONLY | O_NONBLOCK) : -1;
    struct stat status {};
    // Anything that is not a regular file is closed and reported as -1, just like a missing file.
    if (descriptor >= 0 && (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

QString RunRegistry::openOriginalSettings() {
    closeOriginalSettings();
    originalSettingsFd_ = openPlainFile(fileName(".xml"));
    // The path names the open descriptor, so a reader gets this very file even if the name is
    // replaced later; it stops working on the next open, unlock() or clear().
    return originalSettingsFd_ < 0 ? QString() : QStringLiteral("/proc/self/fd/%1").arg(originalSettingsFd_);
}

void RunRegistry::closeOriginalSettings() {
    if (originalSettingsFd_ >= 0) {
        close(originalSettingsFd_);
        originalSettingsFd_ = -1;
    }
}

bool RunRegistry::keepOriginalSettings(const QByteArray& bytes) {
    if (!folder_) {
        // errno is set so the caller can report a reason the same way as when replaceFile fails.
        errno = ENOENT;
        return false;
    }
    return folder_->replaceFile(fileName(".xml"), bytes);
}

std::vector<pid_t> RunRegistry::readRuns() const {
    std::vector<pid_t> runs;
    const int descriptor = openPlainFile(fileName(".runs"));
    if (descriptor < 0) {
        return runs;
    }
    QByteArray list;
    if (QFile file; file.open(descriptor, QIODevice::ReadOnly)) {
        // Bounded: a list grown huge (or planted) must not hold the game back. A line cut at the
        // bound is dropped, not read as another process id.
        list = file.read(kMaxRunListSize + 1);
        // Example: with the 65536 bound, reading 65537 bytes means more follows, so everything
        // after the last newline at or before index 65535 is cut. Without any newline the list
        // becomes empty.
        if (list.size() > kMaxRunListSize) {
            list.truncate(list.lastIndexOf('\n', kMaxRunListSize - 1) + 1);
        }
    }
    close(descriptor);
    for (const QByteArray& line : list.split('\n')) {
        bool ok = false;
        // Blank lines, junk and non-positive numbers are skipped instead of failing the whole
        // read.
        const int pid = line.trimmed().toInt(&ok);
        if (ok && pid > 0) {
            runs.push_back(pid);
        }
    }
    return runs;
}

void RunRegistry::writeRuns(const std::vector<pid_t>& runs) const {
    QByteArray list;
    for (pid_t pid : runs) {
        list += QByteArray::number(pid) + '\n';
    }
    if (folder_) {
        folder_->replaceFile(fileName(".runs"), list);
    }
}

std::vector<pid_t> RunRegistry::liveRuns() const {
    std::vector<pid_t> runs = readRuns();
    // Signal 0 only probes the process. Only ESRCH drops a pid, so a process that exists but may
    // not be signalled (EPERM) counts as alive.
    std::erase_if(runs, [](pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; });
    return runs;
}

void RunRegistry::addRun(pid_t pid) {
    // Each change rewrites the list from the live runs, so dead entries go on every add and
    // remove; a pid already listed is added again, and std::erase removes every copy of it.
    std::vector<pid_t> runs = liveRuns();
    runs.push_back(pid);
    writeRuns(runs);
}

void RunRegistry::removeRun(pid_t pid) {
    std::vector<pid_t> runs = liveRuns();
    std::erase(runs, pid);
    writeRuns(runs);
}

// Only the kept settings and the run list are removed; the lock file, the folder and the held lock
// stay.
void RunRegistry::clear() {
    closeOriginalSettings();
    if (folder_) {
        folder_->removeFile(fileName(".xml"));
        folder_->removeFile(fileName(".runs"));
    }
}
