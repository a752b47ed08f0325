#pragma once

#include <sys/types.h>

#include <QString>
#include <chrono>
#include <cstdint>
#include <vector>

// What the runs on one unit share, so that a run started while another is active restores what
// the first one found rather than the first one's profile: the settings found before the first
// run applied its profile, as a settings file, and the process ids of the runs still going.
// Kept in the user's runtime folder; one run at a time holds the lock while it reads or
// changes the unit.
class RunRegistry {
public:
    RunRegistry(const QString& directory, uint32_t serial);
    ~RunRegistry();
    RunRegistry(const RunRegistry&) = delete;
    RunRegistry& operator=(const RunRegistry&) = delete;

    // Waits at most `bound` for the lock; false when it is held longer, or when the folder or the
    // lock file cannot be made. `lockHeld()` tells the two apart.
    bool lock(std::chrono::milliseconds bound);
    bool lockHeld() const { return lockHeld_; }
    void unlock();

    // Runs still alive; a run that ended without leaving (killed) is dropped from the list.
    std::vector<pid_t> liveRuns() const;
    void addRun(pid_t pid);
    void removeRun(pid_t pid);
    // Where the settings found before the first run are kept.
    QString originalSettingsPath() const;
    // True when they are kept: with no live run, a run that was killed before it restored them.
    bool hasOriginalSettings() const;

    // The run list is read up to this size; a real one holds a line per run.
    static constexpr qint64 kMaxRunListSize = 64 * 1024;
    // Forgets everything: the last run has restored the settings, or the runs listed are gone.
    void clear();

    // $XDG_RUNTIME_DIR/quorvane-tunewell, or a folder of the user's in the temporary folder.
    static QString defaultDirectory();

private:
    void writeRuns(const std::vector<pid_t>& runs) const;
    std::vector<pid_t> readRuns() const;

    QString directory_;
    QString baseName_;
    int lockFd_ = -1;
    bool lockHeld_ = false;
};
