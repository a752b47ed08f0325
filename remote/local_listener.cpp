/*
 * Listens on a local stream socket and hands each accepted descriptor to the accepted callback. A
 * QSocketNotifier drives acceptWaiting. When accepting fails, tryAgainLater silences the notifier,
 * and a single-shot timer later re-enables it or binds the socket again. A spare descriptor on
 * /dev/null is held so that, when the process runs out of descriptors, one waiting client can
 * still be taken and sent the refusal bytes.
 */
#include "local_listener.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kRetryMilliseconds = 100;
// Connections taken in one turn of the event loop, so that a flood of them does not hold it.
constexpr int kAcceptsPerTurn = 64;

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

LocalListener::LocalListener(std::function<void(int)> accepted, QByteArray refusal, QObject* parent)
    : QObject(parent), accepted_(std::move(accepted)), refusal_(std::move(refusal)) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMilliseconds);
    // The timer first reopens the spare descriptor if it is missing. It then either binds again,
    // retrying every 100 ms until that works, or just resumes reading.
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (reserve_ < 0) {
            reserve_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        if (listenAnew_) {
            QString error;
            if (!bindAndListen(error)) {
                retry_.start();
            }
            return;
        }
        notifier_->setEnabled(true);
    });
}

LocalListener::~LocalListener() {
    stopListening();
    // path_ is set by listen(), so a listener that was never started removes nothing.
    if (!path_.isEmpty()) {
        unlink(QFile::encodeName(path_).constData());
    }
    if (reserve_ >= 0) {
        close(reserve_);
    }
}

bool LocalListener::listen(const QString& path, QString& error) {
    path_ = path;
    if (reserve_ < 0) {
        reserve_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    return bindAndListen(error);
}

bool LocalListener::bindAndListen(QString& error) {
    stopListening();
    // Bound under a name of its own and renamed into place once it listens, so that a client
    // never finds the path without a listener behind it.
    const QByteArray path = QFile::encodeName(path_);
    const QByteArray bound = path + ".new";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the name plus its terminating zero, which the zeroed address supplies.
    // The .new name is the one checked because it is the longer.
    if (static_cast<size_t>(bound.size()) >= sizeof address.sun_path) {
        error = QStringLiteral("the path %1 is too long for a local socket").arg(path_);
        return false;
    }
    std::memcpy(address.sun_path, bound.constData(), static_cast<size_t>(bound.size()));
    const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A .new socket left from an earlier run would make bind fail with the address in use, so it
    // is removed first.
    unlink(bound.constData());
    if (descriptor < 0 ||
        bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(bound.constData(), 0700) != 0 || ::listen(descriptor, SOMAXCONN) != 0 ||
        rename(bound.constData(), path.constData()) != 0) {
        error = systemError();
        if (descriptor >= 0) {
            close(descriptor);
        }
        unlink(bound.constData());
        return false;
    }
    descriptor_ = descriptor;
    listenAnew_ = false;
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &LocalListener::acceptWaiting);
    return true;
}

void LocalListener::stopListening() {
    notifier_.reset();
    if (descriptor_ >= 0) {
        close(descriptor_);
        descriptor_ = -1;
    }
}

void LocalListener::acceptWaiting() {
    for (int taken = 0; taken < kAcceptsPerTurn; ++taken) {
        const int connection = accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection >= 0) {
            accepted_(connection);
            continue;
        }
        switch (errno) {
            case EAGAIN:
                return;
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
                // Out of descriptors: freeing the spare lets one connection be taken and refused,
                // shortening the queue by one instead of leaving it readable with nothing done.
                if (shedOne()) {
                    continue;
                }
                tryAgainLater(false);
                return;
            case ENOBUFS:
            case ENOMEM:
                tryAgainLater(false);
                return;
            default:
                // Any other error is taken to mean the socket itself is unusable, so the retry
                // binds a new one.
                tryAgainLater(true);
                return;
        }
    }
}

bool LocalListener::shedOne() {
    if (reserve_ < 0) {
        return false;
    }
    close(reserve_);
    const int connection = accept4(descriptor_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (connection >= 0) {
        refuse(connection, refusal_);
    }
    // If reopening the spare fails, the retry timer tries again.
    reserve_ = open("/dev/null", O_RDONLY | O_CLOEXEC);
    return connection >= 0;
}

void LocalListener::tryAgainLater(bool listenAnew) {
    // A waiting connection keeps the socket readable: without a pause this would spin.
    notifier_->setEnabled(false);
    listenAnew_ = listenAnew;
    retry_.start();
}

void LocalListener::refuse(int descriptor, const QByteArray& answer) {
    [[maybe_unused]] const ssize_t sent =
        send(descriptor, answer.constData(), static_cast<size_t>(answer.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    close(descriptor);
}
