#include "remote_server.h"

#include <QLocalSocket>
#include <memory>

RemoteServer::RemoteServer(RemoteHandler& handler, QObject* parent) : QObject(parent), handler_(handler) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = server_.nextPendingConnection()) {
            auto reader = std::make_shared<RemoteFrameReader>();
            connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
            connect(connection, &QLocalSocket::readyRead, this,
                    [this, connection, reader] { serve(connection, reader.get()); });
        }
    });
}

bool RemoteServer::listen(const QString& path, QString& error) {
    QLocalServer::removeServer(path);
    if (!server_.listen(path)) {
        error = server_.errorString();
        return false;
    }
    return true;
}

RemoteAnswer RemoteServer::answer(RemoteHandler& handler, const QJsonObject& request) {
    QString error;
    const std::optional<QString> name = RemoteRequests::requestName(request, error);
    if (!name) {
        return RemoteAnswer::failed(error);
    }
    if (*name == QLatin1String(RemoteProtocol::kActivate)) {
        return handler.activate(RemoteRequests::launchActivation(request));
    }
    if (*name == QLatin1String(RemoteProtocol::kList)) {
        return handler.list();
    }
    if (*name == QLatin1String(RemoteProtocol::kGet)) {
        return handler.get(RemoteRequests::serial(request));
    }
    const std::optional<ApplyRequest> apply = RemoteRequests::applyRequest(request, error);
    return apply ? handler.apply(*apply) : RemoteAnswer::failed(error);
}

void RemoteServer::serve(QLocalSocket* connection, RemoteFrameReader* reader) {
    reader->append(connection->readAll());
    for (;;) {
        QJsonObject request;
        QString error;
        switch (reader->next(request, error)) {
            case RemoteFrameReader::Status::Incomplete:
                return;
            case RemoteFrameReader::Status::Malformed:
                // What follows cannot be framed any more.
                connection->write(RemoteProtocol::encodeFrame(RemoteAnswer::failed(error).toMessage()));
                connection->disconnectFromServer();
                return;
            case RemoteFrameReader::Status::Message:
                connection->write(RemoteProtocol::encodeFrame(answer(handler_, request).toMessage()));
                break;
        }
    }
}
