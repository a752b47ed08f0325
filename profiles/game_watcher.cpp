#include "game_watcher.h"

GameWatcher::GameWatcher(ProfileLibrary& library, RunningGames& games, ProfileSwitcher& switcher,
                         const ActionLog& log, Notifier& notifier, const char* actor)
    : library_(library), games_(games), switcher_(switcher), log_(log), notifier_(notifier), actor_(actor) {}

void GameWatcher::scanOnce() {
    games_.scan(library_.links());
    if (active_ && !games_.running(*active_)) {
        log_.write(actor_, active_->game + " ended");
        stop();
    }
    if (active_) {
        return;
    }
    active_ = games_.runningGame();
    if (active_) {
        log_.write(actor_, active_->game + " started; its profile is " + active_->profile);
        switched_ = switcher_.switchTo(library_.profilePath(active_->profile));
        if (switched_) {
            notifier_.notify("Pedal profile " + active_->profile, "Applied for " + active_->game + ".");
        } else {
            notifier_.notify(
                "Pedal profile " + active_->profile + " not applied",
                "The game runs with the unit's settings as they are; " + log_.filePath() + " says why.");
        }
    }
}

void GameWatcher::stop() {
    if (active_ && switched_) {
        switcher_.putBack();
    }
    active_.reset();
    switched_ = false;
}
