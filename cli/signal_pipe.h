#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "termination_signals.h"

// SIGINT, SIGTERM and SIGHUP turned into calls on the event loop while this lives.
class SignalPipe {
public:
    using Handler = std::function<void(int signal, bool fromTerminal)>;

    explicit SignalPipe(Handler handler);

private:
    Handler handler_;
    TerminationSignals signals_;
    std::unique_ptr<QSocketNotifier> notifier_;
};
