#pragma once

#include <QLockFile>

// Which copy of the window owns the local socket: the one that holds this lock. A lock left by
// a copy that crashed is taken over, since its process is gone.
class InstanceLock {
public:
    explicit InstanceLock(const QString& path);
    bool acquired() const { return acquired_; }
    // Another copy runs; false also when the lock could not be made at all (no runtime folder),
    // and then this copy runs on its own, without the socket.
    bool heldByAnotherCopy() const { return !acquired_ && lock_.error() == QLockFile::LockFailedError; }

private:
    QLockFile lock_;
    bool acquired_ = false;
};
