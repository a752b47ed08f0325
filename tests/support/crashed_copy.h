#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QSysInfo>
#include <algorithm>

// What a copy of the window that crashed leaves behind.

// A socket file nobody listens on; false when it could not be made.
inline bool leaveStaleSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A lock file naming a process that has ended, as QLockFile writes it; false when it could not be made.
inline bool leaveStaleLock(const QString& path) {
    const pid_t gone = ::fork();
    if (gone == 0) {
        ::_exit(0);
    }
    ::waitpid(gone, nullptr, 0);
    QFile lock(path);
    return gone > 0 && lock.open(QIODevice::WriteOnly) &&
           lock.write(QByteArray::number(gone) + "\nquorvane-tunewell\n" +
                      QSysInfo::machineHostName().toUtf8() + "\n") > 0;
}
