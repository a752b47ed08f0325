/*
 * Presents several sources as one KeyObserver. Each source's callback passes through one shared
 * ReleaseDeduplicator before this observer's callback. An epoll set makes one descriptor readable
 * when any source's is. The merge is unavailable only when every source is, and it then gives the
 * first source's reason.
 */
#include "merged_key_observer.h"

#include <sys/epoll.h>

#include <algorithm>

namespace {

std::string firstReason(const std::vector<std::unique_ptr<KeyObserver>>& sources) {
    const bool anyAvailable =
        std::any_of(sources.begin(), sources.end(), [](const auto& s) { return s->available(); });
    // With no sources the reason is empty, so an empty merge counts as available.
    return anyAvailable || sources.empty() ? std::string() : sources.front()->unavailableReason();
}

}  // namespace

bool ReleaseDeduplicator::isNew(size_t source, const KeyRelease& release, Clock::time_point now) {
    // Entries older than kSameStroke are dropped from the front before matching, so a release can
    // only pair with one seen within the last second.
    while (!unmatched_.empty() && now - unmatched_.front().when > kSameStroke) {
        unmatched_.pop_front();
    }
    // A twin must come from another source. Example: source 0 reports F7 at 0 ms and source 1
    // reports F7 at 300 ms; the second is dropped and the entry erased, so a further F7 from
    // source 1 counts as new.
    const auto twin = std::find_if(unmatched_.begin(), unmatched_.end(), [&](const Seen& seen) {
        return seen.source != source && seen.release == release;
    });
    if (twin != unmatched_.end()) {
        unmatched_.erase(twin);
        return false;
    }
    unmatched_.push_back({source, release, now});
    return true;
}

MergedKeyObserver::MergedKeyObserver(std::vector<std::unique_ptr<KeyObserver>> sources)
    : KeyObserver(firstReason(sources)), sources_(std::move(sources)), poll_(::epoll_create1(EPOLL_CLOEXEC)) {
    for (size_t i = 0; i < sources_.size(); ++i) {
        // Each callback captures this and the source's index, which is the source id the
        // deduplicator compares.
        sources_[i]->setCallback([this, i](const KeyRelease& release) {
            if (strokes_.isNew(i, release, ReleaseDeduplicator::Clock::now())) {
                deliver(release);
            }
        });
        // Sources without a valid descriptor stay out of the epoll set; processReleases still
        // calls them.
        if (sources_[i]->readyDescriptor() >= 0) {
            epoll_event event{};
            event.events = EPOLLIN;
            ::epoll_ctl(poll_.get(), EPOLL_CTL_ADD, sources_[i]->readyDescriptor(), &event);
        }
    }
}

void MergedKeyObserver::processReleases() {
    for (const auto& source : sources_) {
        source->processReleases();
    }
}

void MergedKeyObserver::setWantedKeys(const std::vector<WantedKey>& keys) {
    for (const auto& source : sources_) {
        source->setWantedKeys(keys);
    }
}

std::string MergedKeyObserver::desktopNotice() const {
    std::string notice;
    for (const auto& source : sources_) {
        if (const std::string text = source->desktopNotice(); !text.empty()) {
            // Non-empty notices are joined with newlines.
            notice += (notice.empty() ? "" : "\n") + text;
        }
    }
    return notice;
}
