/*
 * Connects to the window's local socket with blocking waits, checks the peer's user, then
 * exchanges length-prefixed JSON frames one request at a time. connectToWindow must succeed before
 * call sends anything. call reports every problem, a lost connection included, as a failed answer.
 * reader_ keeps its bytes across calls, so bytes read beyond one answer stay buffered for the next
 * read.
 */
#include "remote_client.h"

#include <thread>

#include "peer_user.h"

RemoteClient::RemoteClient(QString socketPath) : socketPath_(std::move(socketPath)) {}

bool RemoteClient::connectToWindow(std::chrono::milliseconds bound) {
    // The deadline is checked only between attempts, while each waitForConnected is given the full
    // bound.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        socket_.connectToServer(socketPath_);
        if (socket_.waitForConnected(static_cast<int>(bound.count()))) {
            // A peer of another user is not tried again: the socket is aborted and false returned
            // at once.
            if (peerIsThisUser(static_cast<int>(socket_.socketDescriptor()))) {
                return true;
            }
            // Another user's window, or whatever listens where a planted symlink led.
            socket_.abort();
            return false;
        }
        // Aborting resets the socket, so the next connectToServer starts from the unconnected
        // state.
        socket_.abort();
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // A window that holds the lock listens within moments of its start.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

RemoteAnswer RemoteClient::call(const QJsonObject& request, std::chrono::milliseconds bound) {
    if (socket_.state() != QLocalSocket::ConnectedState) {
        return RemoteAnswer::failed(QStringLiteral("Not connected to the window."));
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    // Rounds the remaining time up to whole milliseconds and clamps it at zero. For example, 0.3
    // ms left becomes 1, and a passed deadline becomes 0 rather than a negative wait.
    const auto left = [&] {
        const auto rest =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        return static_cast<int>(std::max<std::chrono::milliseconds::rep>(rest.count(), 0));
    };
    // A window that refused the connection (busy, or not this user's) said why and closed it;
    // the request would only meet the closed end.
    if (socket_.bytesAvailable() > 0 || socket_.waitForReadyRead(0)) {
        reader_.append(socket_.readAll());
        QJsonObject refusal;
        QString error;
        if (reader_.next(refusal, error) == RemoteFrameReader::Status::Message) {
            socket_.abort();
            return RemoteAnswer::fromMessage(refusal);
        }
    }
    // write only queues the frame; the loop drains it with blocking waits that share the one
    // deadline.
    socket_.write(RemoteProtocol::encodeFrame(request));
    while (socket_.bytesToWrite() > 0) {
        if (!socket_.waitForBytesWritten(left())) {
            return RemoteAnswer::failed(
                QStringLiteral("The window did not take the request: %1").arg(socket_.errorString()));
        }
    }
    for (;;) {
        QJsonObject message;
        QString error;
        switch (reader_.next(message, error)) {
            case RemoteFrameReader::Status::Message:
                return RemoteAnswer::fromMessage(message);
            case RemoteFrameReader::Status::Malformed:
                socket_.abort();
                return RemoteAnswer::failed(
                    QStringLiteral("The window's answer is malformed: %1").arg(error));
            case RemoteFrameReader::Status::Incomplete:
                break;
        }
        // The socket's error code tells a timeout apart from the window closing the connection.
        // Either way the socket is aborted, so connected() reports false afterwards.
        if (!socket_.waitForReadyRead(left())) {
            const bool timedOut = socket_.error() == QLocalSocket::SocketTimeoutError;
            socket_.abort();
            return RemoteAnswer::failed(timedOut ? QStringLiteral("The window did not answer in time.")
                                                 : QStringLiteral("The window closed the connection."));
        }
        reader_.append(socket_.readAll());
    }
}
