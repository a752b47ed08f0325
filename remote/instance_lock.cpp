#include "instance_lock.h"

InstanceLock::InstanceLock(const QString& path) : lock_(path) {
    // Only a lock whose process is gone is stale, however old it is.
    lock_.setStaleLockTime(0);
    acquired_ = lock_.tryLock(0);
}
