#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Another local user, played by a child process that has become `nobody`: what it makes is
// theirs as the kernel sees it. Needs root, as the tests have in CI.
namespace AnotherUser {

inline constexpr uid_t kUid = 65534;
inline constexpr gid_t kGid = 65534;

inline bool canPlay() {
    return geteuid() == 0;
}

// In a child process: drops to the other user, never to come back.
inline bool become() {
    return setgroups(0, nullptr) == 0 && setresgid(kGid, kGid, kGid) == 0 && setresuid(kUid, kUid, kUid) == 0;
}

// Runs `act` as the other user; true when it says it succeeded.
inline bool does(const std::function<bool()>& act) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(become() && act() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Folders, files and symlinks the other user makes; a folder with the mode given, open to all by
// default.
inline bool makesFolder(const QString& path, mode_t mode = 0777) {
    const QByteArray name = path.toLocal8Bit();
    return does([&] { return mkdir(name.constData(), mode) == 0 && chmod(name.constData(), mode) == 0; });
}
inline bool makesFile(const QString& path, const QByteArray& bytes) {
    const QByteArray name = path.toLocal8Bit();
    return does([&] {
        const int fd = open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const bool written =
            fd >= 0 && write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
        return fd >= 0 && close(fd) == 0 && written;
    });
}
inline bool makesSymlink(const QString& path, const QString& target) {
    const QByteArray name = path.toLocal8Bit();
    const QByteArray to = target.toLocal8Bit();
    return does([&] { return symlink(to.constData(), name.constData()) == 0; });
}

// The other user listening on local sockets where the window's might be looked for, counting
// whoever connects to them (and closing each connection at once).
class Impostor {
public:
    explicit Impostor(const std::vector<QString>& socketPaths) {
        int ready[2], stop[2], result[2];
        // Close-on-exec: a program the test starts must not hold the impostor open.
        if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(stop, O_CLOEXEC) != 0 || pipe2(result, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<QByteArray> names;
        for (const QString& path : socketPaths) {
            names.push_back(path.toLocal8Bit());
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(stop[1]);
            close(result[0]);
            std::vector<pollfd> watched{{stop[0], POLLIN, 0}};
            bool listening = become();
            for (const QByteArray& name : names) {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, name.constData(),
                            std::min(sizeof address.sun_path - 1, static_cast<size_t>(name.size())));
                const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                listening = listening &&
                            bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                            chmod(name.constData(), 0777) == 0 && listen(fd, 64) == 0;
                watched.push_back({fd, POLLIN, 0});
            }
            const char said = listening ? 1 : 0;
            (void)!write(ready[1], &said, 1);
            int taken = 0;
            while (poll(watched.data(), watched.size(), -1) > 0 && watched[0].revents == 0) {
                for (size_t i = 1; i < watched.size(); ++i) {
                    if (watched[i].revents & POLLIN) {
                        close(accept(watched[i].fd, nullptr, nullptr));
                        ++taken;
                    }
                }
            }
            (void)!write(result[1], &taken, sizeof taken);
            _exit(0);
        }
        close(ready[1]);
        close(stop[0]);
        close(result[1]);
        char said = 0;
        listening_ = pid_ > 0 && read(ready[0], &said, 1) == 1 && said == 1;
        close(ready[0]);
        stop_ = stop[1];
        result_ = result[0];
    }
    ~Impostor() { connectionsTaken(); }
    Impostor(const Impostor&) = delete;
    Impostor& operator=(const Impostor&) = delete;

    bool listening() const { return listening_; }
    pid_t pid() const { return pid_; }

    // Stops it; how many connections it took, -1 when it could not tell.
    int connectionsTaken() {
        if (pid_ <= 0) {
            return taken_;
        }
        close(stop_);
        if (read(result_, &taken_, sizeof taken_) != sizeof taken_) {
            taken_ = -1;
        }
        close(result_);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return taken_;
    }

private:
    pid_t pid_ = -1;
    bool listening_ = false;
    int stop_ = -1;
    int result_ = -1;
    int taken_ = -1;
};

// A temporary folder as /tmp is (mode 1777, sticky), inside a folder of the test's, for a
// program started with TMPDIR there: other users may make their own things in it, as in /tmp.
inline QString makeSharedTemporaryFolder(const QString& inside) {
    const QString path = QDir(inside).filePath(QStringLiteral("tmp"));
    const QByteArray name = path.toLocal8Bit();
    const bool made = mkdir(name.constData(), 0700) == 0 && chmod(name.constData(), 01777) == 0 &&
                      chmod(inside.toLocal8Bit().constData(), 0755) == 0;
    return made ? path : QString();
}

}  // namespace AnotherUser
