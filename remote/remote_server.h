#pragma once

#include <QObject>
#include <chrono>

#include "local_listener.h"
#include "remote_protocol.h"

// What the window does for each request; called on the window thread.
class RemoteHandler {
public:
    virtual ~RemoteHandler() = default;
    virtual RemoteAnswer activate(const LaunchActivation& launch) = 0;
    virtual RemoteAnswer list() = 0;
    virtual RemoteAnswer get(const QString& serial) = 0;
    virtual RemoteAnswer apply(const ApplyRequest& request) = 0;
    virtual RemoteAnswer step(const StepRequest& request) = 0;
};

// The window's end of the local socket: reads requests, checks them, and answers each with what
// the handler did. A malformed frame is answered with the reason and ends that connection.
// Whatever a client does, the window thread stays the user's and the socket stays open: only
// this user's clients are served, the connections served at once are bounded, each gets a few
// requests per turn of the event loop, and one that waits too long, takes too long over a
// request or does not read its answers is dropped.
class RemoteServer : public QObject {
    Q_OBJECT

public:
    struct Limits {
        // Connections served at once; the next ones are answered with an error and closed.
        int connections = 32;
        // How long a request may take from its first byte to its last, however it trickles in.
        std::chrono::milliseconds halfSentRequest{10000};
        // How long a connection may wait with nothing asked; tunewell asks at once, and lets go
        // of its connection while run's command runs.
        std::chrono::milliseconds idleConnection{10000};
        // Requests of one connection answered before the others get their turn.
        int requestsPerTurn = 4;
        // Answers a connection may leave unread before it is dropped.
        qint64 unreadAnswerBytes = 2 * qint64{RemoteProtocol::kMaxFrameSize};
    };

    explicit RemoteServer(RemoteHandler& handler, QObject* parent = nullptr);
    RemoteServer(RemoteHandler& handler, const Limits& limits, QObject* parent = nullptr);
    ~RemoteServer() override;

    // Listens on `path`, replacing a socket file left there: the caller holds the instance lock,
    // so nobody else listens on it, and the folder is a private one (PrivateFolder). False, with
    // the reason, when it cannot listen.
    bool listen(const QString& path, QString& error);

    static RemoteAnswer answer(RemoteHandler& handler, const QJsonObject& request);

private:
    class Connection;

    void take(int descriptor);
    void serveTurn(Connection& connection);

    RemoteHandler& handler_;
    const Limits limits_;
    LocalListener listener_;
};
