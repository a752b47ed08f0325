#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "key_observer.h"
#include "unique_fd.h"

// One key let go is one release, however many observers saw it: a release from one source is
// the same key stroke as an unmatched release of the same key from another source seen shortly
// before. Releases from one source are never merged, so quick repeated strokes all count.
class ReleaseDeduplicator {
public:
    using Clock = std::chrono::steady_clock;
    // Wide enough for the way round through the compositor and the desktop's shortcut service.
    static constexpr std::chrono::milliseconds kSameStroke{1000};

    // True when the release is a new key stroke, to be delivered.
    bool isNew(size_t source, const KeyRelease& release, Clock::time_point now);

private:
    struct Seen {
        size_t source;
        KeyRelease release;
        Clock::time_point when;
    };
    std::deque<Seen> unmatched_;
};

// Several observers as one: what X RECORD sees of X11 windows and what the desktop's shortcut
// service reports for native Wayland windows. All of them run on the window thread's descriptor,
// which is readable whenever one of theirs is.
class MergedKeyObserver : public KeyObserver {
public:
    explicit MergedKeyObserver(std::vector<std::unique_ptr<KeyObserver>> sources);

    int readyDescriptor() const override { return poll_.get(); }
    void processReleases() override;
    void setWantedKeys(const std::vector<WantedKey>& keys) override;
    std::string desktopNotice() const override;

private:
    std::vector<std::unique_ptr<KeyObserver>> sources_;
    ReleaseDeduplicator strokes_;
    UniqueFd poll_;  // an epoll set of the sources' descriptors
};
