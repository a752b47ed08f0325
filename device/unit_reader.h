#pragma once

#include <poll.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "hid_device.h"
#include "manual_reset_event.h"

// Reads every open unit's stream on one thread, so that a beat wakes one thread, not one per
// unit. A unit streaming values is read once per beat; one that has just been sent a frame, or is
// quiet, is read the moment a report comes, since the answer may be what a transfer waits on.
// Each unit's own thread only writes to it.
class UnitReader {
public:
    static UnitReader& instance();

    void add(HidDevice& unit);
    // Once this returns, the unit is read no more: its handle may go.
    void remove(HidDevice& unit);
    // A unit's waiting changed (a frame went out): its descriptor is watched afresh.
    void wake() { wake_.set(); }
    // While nobody sees the readings, as while every streaming unit only repeats them, a unit is
    // read every other beat: half the wake-ups, and 50 reports at 1000 a second still fit in the
    // 64 the kernel keeps.
    void setWatched(bool watched);

private:
    UnitReader() = default;

    struct Slot {
        HidDevice* unit;
        HidDevice::ReadResult lastRead = HidDevice::ReadResult::Nothing;
        // The last read took reports; resting when they only repeated the readings before them.
        bool streaming() const { return resting() || lastRead == HidDevice::ReadResult::Queued; }
        bool resting() const { return lastRead == HidDevice::ReadResult::OnlyRepeats; }
    };

    void run();
    // Reads what is due and waits for what is not; false once no unit is left.
    bool readOnce();

    std::mutex lifecycleMutex_;  // add and remove, one at a time; held across the thread's end
    std::mutex slotsMutex_;      // the slots, held by the thread while it reads
    std::vector<Slot> slots_;
    std::thread thread_;
    ManualResetEvent wake_;
    std::atomic<bool> watched_{true};
    // The thread's own, kept between waits so that a beat allocates nothing.
    std::vector<pollfd> waitList_;
    std::vector<const HidDevice*> waitedUnits_;
};
