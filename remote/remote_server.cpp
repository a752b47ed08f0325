/*
 * Accepts connections from the listener, refuses those of other users or beyond the connection
 * limit, and serves each accepted one in turns. A turn reads the socket in 64 KiB pieces into the
 * connection's frame reader and answers up to requestsPerTurn whole messages through answer(),
 * which picks the handler method by request name. It then schedules the next turn on a zero timer,
 * so other clients' events run between turns. Each connection has three timers: nextTurn;
 * halfSent, which bounds a request that trickles in; and idle, which bounds silence.
 */
#include "remote_server.h"

#include <unistd.h>

#include <QLocalSocket>
#include <QTimer>

#include "peer_user.h"

namespace {

// Read from a connection a piece at a time, so a flood of requests waits in the client's socket
// rather than in the window's memory.
constexpr qint64 kReadPiece = 64 * 1024;

// Every reply, refusals included, goes out as the same length-prefixed JSON frame a client reads
// for answers.
QByteArray frameOf(const RemoteAnswer& answer) {
    return RemoteProtocol::encodeFrame(answer.toMessage());
}

}  // namespace

// One client's connection: its socket, the request being read, and its next turn.
class RemoteServer::Connection : public QObject {
public:
    // Capping the read buffer at kReadPiece stops Qt from pulling more than one piece from the
    // kernel until serveTurn reads it out, so unread requests stay in the client's socket.
    explicit Connection(QObject* parent) : QObject(parent), socket(this) {
        socket.setReadBufferSize(kReadPiece);
        nextTurn.setSingleShot(true);
        // A zero timer fires once the events already waiting (the other clients) are handled.
        nextTurn.setInterval(0);
        // halfSent and idle get their intervals in take(), from the server's Limits.
        halfSent.setSingleShot(true);
        idle.setSingleShot(true);
    }

    QLocalSocket socket;
    RemoteFrameReader reader;
    QTimer nextTurn;
    QTimer halfSent;
    QTimer idle;
};

// Uses the default Limits: 32 connections, 10 s bounds and 4 requests per turn.
RemoteServer::RemoteServer(RemoteHandler& handler, QObject* parent)
    : RemoteServer(handler, Limits{}, parent) {}

// The listener calls take() with each accepted descriptor; the failure frame about too many
// connections is encoded once here and handed to it.
RemoteServer::RemoteServer(RemoteHandler& handler, const Limits& limits, QObject* parent)
    : QObject(parent),
      handler_(handler),
      limits_(limits),
      listener_([this](int descriptor) { take(descriptor); },
                frameOf(RemoteAnswer::failed(
                    QStringLiteral("The window cannot take more connections now; try again in a moment.")))) {
}

RemoteServer::~RemoteServer() {
    // Before the members the connections' handlers use.
    qDeleteAll(findChildren<Connection*>(Qt::FindDirectChildrenOnly));
}

bool RemoteServer::listen(const QString& path, QString& error) {
    return listener_.listen(path, error);
}

// Refused descriptors get an error frame through LocalListener::refuse and no Connection; the user
// check comes first, so another user's client never learns the connection count.
void RemoteServer::take(int descriptor) {
    if (!peerIsThisUser(descriptor)) {
        LocalListener::refuse(
            descriptor,
            frameOf(RemoteAnswer::failed(QStringLiteral("The window answers only its own user."))));
        return;
    }
    // The count works because each Connection is parented to this server and removed by
    // deleteLater on disconnect; with the default limit of 32, a 33rd client at once is refused.
    if (findChildren<Connection*>(Qt::FindDirectChildrenOnly).size() >= limits_.connections) {
        LocalListener::refuse(descriptor,
                              frameOf(RemoteAnswer::failed(
                                  QStringLiteral("The window serves %1 connections at once; try again when "
                                                 "one of them has ended.")
                                      .arg(limits_.connections))));
        return;
    }
    auto* connection = new Connection(this);
    if (!connection->socket.setSocketDescriptor(descriptor)) {
        // No Connection owns the descriptor when the socket cannot adopt it, so it is closed here
        // by hand.
        delete connection;
        close(descriptor);
        return;
    }
    connection->halfSent.setInterval(limits_.halfSentRequest);
    connection->idle.setInterval(limits_.idleConnection);
    QLocalSocket& socket = connection->socket;
    // deleteLater rather than delete, because disconnected may be emitted while serveTurn is still
    // using this connection.
    connect(&socket, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    // A turn already scheduled will read the new bytes itself; starting another here would let
    // this client be served ahead of the others.
    connect(&socket, &QLocalSocket::readyRead, connection, [this, connection] {
        if (!connection->nextTurn.isActive()) {
            serveTurn(*connection);
        }
    });
    connect(&connection->nextTurn, &QTimer::timeout, connection,
            [this, connection] { serveTurn(*connection); });
    // disconnectFromServer lets the error frame be written before the socket closes, unlike the
    // abort the idle bound uses.
    connect(&connection->halfSent, &QTimer::timeout, connection, [connection] {
        connection->socket.write(frameOf(RemoteAnswer::failed(
            QStringLiteral("The request was not sent whole in time; the connection is closed."))));
        connection->socket.disconnectFromServer();
    });
    // Said nothing: the client may find the connection closed and connect again.
    connect(&connection->idle, &QTimer::timeout, connection, [connection] { connection->socket.abort(); });
    // Whatever came with the connection; the idle bound starts when nothing did.
    serveTurn(*connection);
}

// Names other than activate, list, get and step go to applyRequest, which reads and checks the
// apply fields and supplies the error text when they do not fit.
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
    if (*name == QLatin1String(RemoteProtocol::kStep)) {
        const std::optional<StepRequest> step = RemoteRequests::stepRequest(request, error);
        return step ? handler.step(*step) : RemoteAnswer::failed(error);
    }
    const std::optional<ApplyRequest> apply = RemoteRequests::applyRequest(request, error);
    return apply ? handler.apply(*apply) : RemoteAnswer::failed(error);
}

// Only answered messages count toward served. Reading another piece loops without counting, so
// with requestsPerTurn 4 a turn answers at most four requests however many pieces it reads.
void RemoteServer::serveTurn(Connection& connection) {
    QLocalSocket& socket = connection.socket;
    for (int served = 0; served < limits_.requestsPerTurn;) {
        // The client may be gone between pieces; nothing is read from or written to a socket that
        // is no longer connected.
        if (socket.state() != QLocalSocket::ConnectedState) {
            return;
        }
        QJsonObject request;
        QString error;
        switch (connection.reader.next(request, error)) {
            case RemoteFrameReader::Status::Incomplete:
                // Bytes the reader still lacks may be waiting in the socket, so one more piece is
                // taken and the frame is tried again.
                if (socket.bytesAvailable() > 0) {
                    connection.reader.append(socket.read(kReadPiece));
                    continue;
                }
                // Each bound runs from its start: a byte now and then restarts neither.
                if (connection.reader.buffered() > 0) {
                    // A partly read request swaps the idle bound for halfSent, which is not
                    // restarted while it runs, so its 10 s counts from the turn that first found
                    // the request partial.
                    connection.idle.stop();
                    if (!connection.halfSent.isActive()) {
                        connection.halfSent.start();
                    }
                } else if (!connection.idle.isActive()) {
                    connection.idle.start();
                }
                return;
            case RemoteFrameReader::Status::Malformed:
                // What follows cannot be framed any more.
                socket.write(frameOf(RemoteAnswer::failed(error)));
                socket.disconnectFromServer();
                return;
            case RemoteFrameReader::Status::Message:
                // A whole message ends both bounds; the next turn starts one of them again if the
                // buffer is then partial or empty.
                connection.halfSent.stop();
                connection.idle.stop();
                socket.write(frameOf(answer(handler_, request)));
                ++served;
                // With the default limit, 2 × 2 MiB = 4 MiB of answers may wait unwritten; beyond
                // that the client is dropped with no parting frame.
                if (socket.bytesToWrite() > limits_.unreadAnswerBytes) {
                    // It sends requests and never reads the answers.
                    socket.abort();
                    return;
                }
                break;
        }
    }
    // Reached only after requestsPerTurn answers; while this timer is active, readyRead leaves the
    // rest of the waiting requests to it.
    connection.nextTurn.start();
}
