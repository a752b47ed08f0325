#pragma once

#include <QLocalSocket>
#include <chrono>

#include "remote_caller.h"
#include "remote_protocol.h"

// Asks the window over its local socket and waits for the answers; no event loop needed.
class RemoteClient : public RemoteCaller {
public:
    explicit RemoteClient(QString socketPath);

    // Connects, trying again until `bound` passes while the window is still starting (its socket
    // not there yet, or not listening); false when no window answers, and at once when what
    // listens there runs as another user.
    bool connectToWindow(std::chrono::milliseconds bound);
    // Sends one request and waits at most `bound` for its answer. A lost connection, a timeout or
    // a malformed answer comes back as a failed answer with its reason.
    RemoteAnswer call(const QJsonObject& request, std::chrono::milliseconds bound) override;
    // False once the connection was lost or given up.
    bool connected() const override { return socket_.state() == QLocalSocket::ConnectedState; }

private:
    QString socketPath_;
    QLocalSocket socket_;
    RemoteFrameReader reader_;
};
