/*
 * Calls the handler on the event loop for each signal that TerminationSignals takes, woken by a
 * notifier on its descriptor; with no valid descriptor, no notifier is made.
 */
#include "signal_pipe.h"

SignalPipe::SignalPipe(Handler handler) : handler_(std::move(handler)) {
    if (signals_.descriptor() < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(signals_.descriptor(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        for (const auto& received : signals_.take()) {
            handler_(received.signal, received.fromTerminal);
        }
    });
}
