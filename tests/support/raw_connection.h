#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "remote_protocol.h"

// A connection of the test's own to the window's socket, read without blocking (unless asked
// otherwise) while the window serves.
class RawConnection {
public:
    explicit RawConnection(const QString& path, bool blocking = false) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = path.toLocal8Bit();
        std::copy(name.begin(), name.end(), address.sun_path);
        descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
        connected_ = ::connect(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(descriptor_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    // Ends the connection both ways; a send blocked on another thread returns.
    void hangUp() { ::shutdown(descriptor_, SHUT_RDWR); }
    // The bytes the window took before it closed the connection, or all of them.
    qsizetype send(const QByteArray& bytes) {
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(descriptor_, bytes.constData() + sent,
                                     static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            sent += n;
        }
        return sent;
    }
    // Reads what has come; true once the window has closed the connection.
    bool closedByWindow() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(descriptor_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                reader_.append(QByteArray(buffer, n));
                continue;
            }
            closed_ = closed_ || n == 0 || (errno != EAGAIN && errno != EINTR);
            return closed_;
        }
    }
    std::vector<RemoteAnswer> answers() {
        QJsonObject message;
        QString error;
        while (reader_.next(message, error) == RemoteFrameReader::Status::Message) {
            answers_.push_back(RemoteAnswer::fromMessage(message));
        }
        return answers_;
    }

private:
    int descriptor_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    RemoteFrameReader reader_;
    std::vector<RemoteAnswer> answers_;
};
