#pragma once

#include "remote_server.h"

class MainForm;

// The window's answers on its local socket: it raises itself, lists its units, and saves and
// loads settings through its own file commands, so what comes from outside shows in its editors
// and on the overlay as if the user had done it.
class WindowRemote : public RemoteHandler {
public:
    explicit WindowRemote(MainForm& window) : window_(window) {}

    RemoteAnswer activate() override;
    RemoteAnswer list() override;
    RemoteAnswer get(const QString& serial) override;
    RemoteAnswer apply(const ApplyRequest& request) override;

private:
    MainForm& window_;
};
