#include "unit_reader.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>

#include "hid_device.h"

UnitReader& UnitReader::instance() {
    // Never destroyed: a unit's thread may still take itself out while statics are destroyed at
    // exit. With no unit left its thread has ended, and nothing remains to tear down.
    static UnitReader* const reader = new UnitReader;
    return *reader;
}

void UnitReader::add(HidDevice& unit) {
    const std::lock_guard lifecycle(lifecycleMutex_);
    {
        const std::lock_guard lock(slotsMutex_);
        slots_.push_back({&unit});
    }
    wake_.set();
    if (!thread_.joinable()) {
        thread_ = std::thread(&UnitReader::run, this);
    }
}

void UnitReader::remove(HidDevice& unit) {
    const std::lock_guard lifecycle(lifecycleMutex_);
    bool last = false;
    {
        const std::lock_guard lock(slotsMutex_);
        std::erase_if(slots_, [&](const Slot& slot) { return slot.unit == &unit; });
        last = slots_.empty();
    }
    wake_.set();
    // With no unit left the thread ends, rather than sit idle for the program's life.
    if (last && thread_.joinable()) {
        thread_.join();
    }
}

void UnitReader::setWatched(bool watched) {
    if (watched_.exchange(watched) != watched) {
        wake_.set();  // the wait under way was worked out for the other pace
    }
}

void UnitReader::run() {
    pthread_setname_np(pthread_self(), "tunewell-io");
    while (readOnce()) {
    }
}

bool UnitReader::readOnce() {
    using Clock = std::chrono::steady_clock;
    // What to wait on, taken under the lock; the wait itself holds nothing, so that units come
    // and go meanwhile.
    waitList_.assign(1, {wake_.descriptor(), POLLIN, 0});
    waitedUnits_.clear();
    bool anyPaused = false;
    bool allPausedRest = true;
    {
        const std::lock_guard lock(slotsMutex_);
        if (slots_.empty()) {
            return false;
        }
        const auto now = Clock::now();
        for (const Slot& slot : slots_) {
            if (slot.unit->hasError) {
                continue;  // its own thread takes it out
            }
            // Between the batches of a stream only the beat wakes the thread: the kernel keeps
            // what the unit sends meanwhile. For a while after a frame went out, an answer the
            // unit waits on (a firmware block request) is taken the moment it comes.
            if (slot.streaming() && now - slot.unit->lastSend() >= HidDevice::kAnswerWindow) {
                anyPaused = true;
                allPausedRest = allPausedRest && slot.resting();
            } else {
                waitList_.push_back({slot.unit->pollDescriptor(), POLLIN, 0});
                waitedUnits_.push_back(slot.unit);
            }
        }
    }
    // Nothing of a stream shows while nobody watches or every pedal rests: half the wake-ups, and
    // a pedal pressed from rest shows at most one beat later.
    constexpr int kQuietBeats = 2;
    const auto untilBeat = HidDevice::untilNextBeat(watched_ && !allPausedRest ? 1 : kQuietBeats);
    const auto beat = Clock::now() + untilBeat;
    int ready = 0;
    do {
        ready =
            ::poll(waitList_.data(), waitList_.size(), anyPaused ? static_cast<int>(untilBeat.count()) : -1);
    } while (ready < 0 && errno == EINTR);
    if (waitList_.front().revents != 0) {
        wake_.reset();
    }
    const bool beatCame = anyPaused && Clock::now() >= beat;

    bool readOutsidePause = false;
    {
        const std::lock_guard lock(slotsMutex_);
        for (Slot& slot : slots_) {
            if (slot.unit->hasError) {
                continue;
            }
            const auto waited = std::find(waitedUnits_.begin(), waitedUnits_.end(), slot.unit);
            bool due = false;
            if (waited != waitedUnits_.end()) {
                due = waitList_[1 + (waited - waitedUnits_.begin())].revents != 0;
                readOutsidePause = readOutsidePause || due;
            } else {
                // Paused until the beat, or added while the thread waited.
                due = !slot.streaming() || beatCame;
            }
            if (due) {
                slot.lastRead = slot.unit->readAvailable();
            }
        }
    }
    // Outside a batch pause, a short one keeps a unit that answers at once (a firmware transfer)
    // from holding a pump pass that drains while the answers come in.
    if (readOutsidePause) {
        std::this_thread::sleep_for(HidDevice::kLoopPause);
    }
    return true;
}
