/*
 * Runs tunewell auto: its messages also go to the action log, an AutoWatch switches profiles while
 * a Qt event loop runs, and a stop signal quits that loop. Each refused start becomes an exit
 * code.
 */
#include <QEventLoop>

#include "auto_watch.h"
#include "exit_codes.h"
#include "signal_pipe.h"
#include "tunewell.h"

int autoCommand(CommandEnvironment& environment) {
    environment.messages.alsoLog = [&environment](const std::string& text) {
        environment.actionLog.write("auto", text);
    };
    // Before the watcher says it watches: a signal from then on ends it in order.
    QEventLoop loop;
    SignalPipe stopSignals([&loop](int, bool) { loop.quit(); });
    AutoWatch watch(environment, "auto");
    switch (watch.start()) {
        case AutoWatch::Start::Watching:
            break;
        case AutoWatch::Start::AnotherWatches:
            environment.messages.note(
                "Another tunewell auto, or the window, already switches the profiles of games.");
            // A missing run folder returns the same code as another watcher, but start has already
            // printed its own note, so only AnotherWatches prints one here.
            return kExitWindowOpen;
        case AutoWatch::Start::NoRunFolder:
            return kExitWindowOpen;
        case AutoWatch::Start::NoLibrary:
            return kExitFileRefused;
    }
    loop.exec();
    // Reached only after a signal quits the loop. The destructor calls stop again, which then
    // returns at once because the lock is already closed.
    watch.stop();
    return kExitSuccess;
}
