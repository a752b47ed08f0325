#pragma once

#include <QJsonObject>
#include <chrono>

#include "remote_protocol.h"

class RemoteHandler;

// Asks the window one request at a time: over its socket from tunewell, or directly from inside
// the window itself, through the same requests and answers.
class RemoteCaller {
public:
    virtual ~RemoteCaller() = default;
    // Sends one request and waits at most `bound` for its answer; a failure comes back as a
    // failed answer with its reason.
    virtual RemoteAnswer call(const QJsonObject& request, std::chrono::milliseconds bound) = 0;
    // False once the connection was lost or given up.
    virtual bool connected() const = 0;
};

// The window asking itself: each request is answered at once by its handler, on the window
// thread, as its socket would have it answered.
class InWindowCaller : public RemoteCaller {
public:
    explicit InWindowCaller(RemoteHandler& window) : window_(window) {}

    RemoteAnswer call(const QJsonObject& request, std::chrono::milliseconds bound) override;
    bool connected() const override { return true; }

private:
    RemoteHandler& window_;
};
