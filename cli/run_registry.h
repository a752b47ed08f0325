#pragma once

#include <sys/types.h>

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "private_folder.h"

// What the runs on one unit share, so that a run started while another is active restores what
// the first one found rather than the first one's profile: the settings found before the first
// run applied its profile, as a settings file, and the process ids of the runs still going.
// Kept in a private folder of the user's (PrivateFolder) in the runtime folder; one run at a time
// holds the lock while it reads or changes the unit. No file there is followed through a symlink.
class RunRegistry {
public:
    RunRegistry(const QString& directory, uint32_t serial);
    ~RunRegistry();
    RunRegistry(const RunRegistry&) = delete;
    RunRegistry& operator=(const RunRegistry&) = delete;

    // Waits at most `bound` for the lock; false when it is held longer, when the folder or the lock
    // file cannot be made, or when the folder is not this user's private folder. `lockHeld()` tells
    // a held lock from the rest.
    bool lock(std::chrono::milliseconds bound);
    bool lockHeld() const { return lockHeld_; }
    void unlock();

    // Runs still alive; a run that ended without leaving (killed) is dropped from the list.
    std::vector<pid_t> liveRuns() const;
    void addRun(pid_t pid);
    void removeRun(pid_t pid);
    // Where the settings found before the first run are kept; for messages, and for tests: the
    // kept settings are reached through openOriginalSettings() and keepOriginalSettings() only.
    QString originalSettingsPath() const;
    // True when something has their name: with no live run, a run that was killed before it
    // restored them.
    bool hasOriginalSettings() const;
    // The kept settings opened here, never through a symlink, and a path that reads that very
    // file (/proc/self/fd/N), valid until unlock(); empty when what has their name is not a
    // plain file of the folder.
    QString openOriginalSettings();
    // Keeps the settings file `bytes` as the settings found, replacing what had their name (a
    // symlink is replaced, not followed); false, with errno set, when they could not be kept.
    bool keepOriginalSettings(const QByteArray& bytes);

    // The run list is read up to this size; a real one holds a line per run.
    static constexpr qint64 kMaxRunListSize = 64 * 1024;
    // Forgets everything: the last run has restored the settings, or the runs listed are gone.
    void clear();

    // quorvane-tunewell in the user's runtime folder.
    static QString defaultDirectory(const PrivateFolder& runtime);

private:
    void closeOriginalSettings();
    // The file `name` of the folder opened for reading when it is a plain file; -1 otherwise.
    int openPlainFile(const QString& name) const;
    void writeRuns(const std::vector<pid_t>& runs) const;
    std::vector<pid_t> readRuns() const;

    QString fileName(const char* extension) const;

    QString directory_;
    // Opened and checked by lock(); the files are reached through it.
    std::optional<PrivateFolder> folder_;
    QString baseName_;
    int lockFd_ = -1;
    bool lockHeld_ = false;
    int originalSettingsFd_ = -1;
};
