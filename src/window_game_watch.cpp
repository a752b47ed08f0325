/*
 * Runs the game watch inside the window with a context that points at the window as its handler
 * and has no terminal streams. Its messages also go to the action log. When another watcher holds
 * the watch, a timer retries start at the scan interval until another result comes or stop is
 * called.
 */
#include "window_game_watch.h"

#include "game_watcher.h"

namespace {

constexpr char kActor[] = "window";

TunewellContext insideWindow(RemoteHandler& window, TunewellContext context) {
    context.window = &window;
    // The window has no terminal: its notes go to the action log, and it asks no questions.
    context.err = nullptr;
    context.in = nullptr;
    return context;
}

}  // namespace

// Members are built in their declared order, so environment_ sees the adjusted context_ and watch_
// the finished environment_.
WindowGameWatch::WindowGameWatch(RemoteHandler& window, TunewellContext context)
    : context_(insideWindow(window, std::move(context))),
      environment_(context_, line_),
      watch_(environment_, kActor) {
    environment_.messages.alsoLog = [this](const std::string& text) {
        environment_.actionLog.write(kActor, text);
    };
    waitForOtherWatcher_.setInterval(GameWatcher::kScanInterval);
    QObject::connect(&waitForOtherWatcher_, &QTimer::timeout, [this] { tryToWatch(); });
}

void WindowGameWatch::start() {
    if (watch_.start() == AutoWatch::Start::AnotherWatches) {
        environment_.actionLog.write(
            kActor, "tunewell auto switches the profiles of games; the window leaves them to it");
        waitForOtherWatcher_.start();
    }
}

void WindowGameWatch::tryToWatch() {
    // Any result other than AnotherWatches ends the retries.
    if (watch_.start() != AutoWatch::Start::AnotherWatches) {
        waitForOtherWatcher_.stop();
    }
}

void WindowGameWatch::stop() {
    waitForOtherWatcher_.stop();
    watch_.stop();
}
