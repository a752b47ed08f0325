/*
 * Answers requests at once through the server's answer routine; the time bound goes unused.
 */
#include "remote_caller.h"

#include "remote_server.h"

RemoteAnswer InWindowCaller::call(const QJsonObject& request, std::chrono::milliseconds) {
    return RemoteServer::answer(window_, request);
}
