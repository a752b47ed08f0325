#pragma once

#include <QLocalServer>
#include <QObject>

#include "remote_protocol.h"

// What the window does for each request; called on the window thread.
class RemoteHandler {
public:
    virtual ~RemoteHandler() = default;
    virtual RemoteAnswer activate(const LaunchActivation& launch) = 0;
    virtual RemoteAnswer list() = 0;
    virtual RemoteAnswer get(const QString& serial) = 0;
    virtual RemoteAnswer apply(const ApplyRequest& request) = 0;
};

// The window's end of the local socket: reads requests, checks them, and answers each with what
// the handler did. A malformed frame is answered with the reason and ends that connection.
class RemoteServer : public QObject {
    Q_OBJECT

public:
    explicit RemoteServer(RemoteHandler& handler, QObject* parent = nullptr);

    // Listens on `path`, replacing a socket file left there: the caller holds the instance lock,
    // so nobody else listens on it. False, with the reason, when it cannot listen.
    bool listen(const QString& path, QString& error);

    static RemoteAnswer answer(RemoteHandler& handler, const QJsonObject& request);

private:
    void serve(QLocalSocket* connection, RemoteFrameReader* reader);

    RemoteHandler& handler_;
    QLocalServer server_;
};
