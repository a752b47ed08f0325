#pragma once

#include <QTimer>
#include <memory>

#include "focused_app.h"
#include "game_watcher.h"
#include "process_scanner.h"
#include "tunewell.h"

class UnitProfileSwitcher;

// The one watcher that switches the profiles of linked games, for as long as it lives: it holds
// the watcher lock, looks at the processes every scan interval on the event loop, and switches
// the environment's unit as run does, with run's state. tunewell auto is one; the window, while
// it is open, is the other.
class AutoWatch {
public:
    enum class Start { Watching, AnotherWatches, NoRunFolder, NoLibrary };

    // `actor` names the watcher in the action log: "auto" or "window".
    AutoWatch(CommandEnvironment& environment, const char* actor);
    ~AutoWatch();

    // Takes the lock, puts back what a killed watcher left on and starts watching. Anything else
    // than Watching leaves nothing held; what is missing was told, but not
    // that another watcher acts.
    Start start();
    // Puts back the settings a game's profile replaced and lets go of the lock.
    void stop();
    bool watching() const { return lock_ >= 0; }

private:
    CommandEnvironment& environment_;
    const char* actor_;
    int lock_ = -1;
    std::unique_ptr<ProfileLibrary> library_;
    std::unique_ptr<UnitProfileSwitcher> switcher_;
    ProcessScanner scanner_;
    std::unique_ptr<FocusedAppGames> focusedOrScanned_;
    NoNotifier silent_;
    std::unique_ptr<GameWatcher> watcher_;
    QTimer timer_;
};
