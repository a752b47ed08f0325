#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// A listening local socket that never stops listening: out of descriptors it still takes each
// waiting connection (through a descriptor kept in reserve), answers it with `refusal` and closes
// it; after any other error it waits a moment and listens again at the same path. Qt's own local
// server closes for good, and removes its socket file, on the first failed accept.
class LocalListener : public QObject {
public:
    // `accepted` gets each connection's descriptor (non-blocking, close-on-exec) and owns it.
    LocalListener(std::function<void(int descriptor)> accepted, QByteArray refusal,
                  QObject* parent = nullptr);
    ~LocalListener() override;

    // Listens on `path`, replacing a socket file left there; its folder must be one that only
    // this user can reach (PrivateFolder). False, with the reason, when it cannot listen.
    bool listen(const QString& path, QString& error);

    // Sends `answer` if the connection takes it at once, then closes it.
    static void refuse(int descriptor, const QByteArray& answer);

private:
    bool bindAndListen(QString& error);
    void stopListening();
    void acceptWaiting();
    // Takes one waiting connection through the reserve descriptor and refuses it; false when even
    // that fails.
    bool shedOne();
    void tryAgainLater(bool listenAnew);

    std::function<void(int)> accepted_;
    QByteArray refusal_;
    QString path_;
    int descriptor_ = -1;
    int reserve_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
    bool listenAnew_ = false;
};
