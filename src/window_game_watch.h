#pragma once

#include <QTimer>

#include "auto_watch.h"
#include "command_line.h"
#include "tunewell.h"

class RemoteHandler;

// The game watcher while the window is open: linked games get their profiles through the
// window's own answers to its socket's requests, so that the editors and the overlay show them,
// with the state run and tunewell auto share. A tunewell auto that watched before the window
// opened goes on watching; the window takes over once it has ended.
class WindowGameWatch {
public:
    // `context`: the run folder, profile library, log and notifier tunewell would use.
    WindowGameWatch(RemoteHandler& window, TunewellContext context);

    // Watches from now on, or as soon as the other watcher has ended.
    void start();
    // Puts back what a game's profile replaced; before the window lets go of its units.
    void stop();
    bool watching() const { return watch_.watching(); }

private:
    void tryToWatch();

    TunewellContext context_;
    CommandLine line_;
    CommandEnvironment environment_;
    AutoWatch watch_;
    QTimer waitForOtherWatcher_;
};
