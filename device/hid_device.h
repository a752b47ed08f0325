#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "channel.h"
#include "concurrent_queue.h"
#include "hid_backend.h"
#include "manual_reset_event.h"
#include "report_codec.h"

inline constexpr uint16_t kPedalVendorId = 0x03EB;
inline constexpr uint16_t kPedalProductId = 0x2406;
inline constexpr uint16_t kPedalReportLength = 65;

// A unit that is plugged in but could not be opened, and the errno that refused it.
struct UnitOpenFailure {
    std::string path;
    int error = 0;
};

// One connected pedal unit. Its I/O thread writes what the window queues; one reader thread for
// all units fills its receive queue (see UnitReader). Everything else here belongs to the window
// thread.
class HidDevice {
public:
    using List = std::vector<std::shared_ptr<HidDevice>>;

    // Opens one unit that is not in the list yet, starts its thread and queues the identity
    // request; nullptr when there is none. `failures`, when given, gets the units this search
    // found but could not open; after a search that returns nullptr, that is every one left.
    static std::shared_ptr<HidDevice> openNewUnit(HidBackend& backend, const List& currentDeviceList,
                                                  std::vector<UnitOpenFailure>* failures = nullptr);

    // Asks every I/O thread to end, and wakes them so they need not sit out their wait.
    static void stopAllThreads();
    // Lets threads run again after stopAllThreads; for a fresh start in the same process (tests).
    static void clearStopSignal();

    // Readable once any unit has queued received reports or failed, until cleared: the window
    // thread runs a pump pass then, and otherwise sleeps. Cleared before the pass that serves it.
    static int serviceDescriptor();
    static void clearServiceRequest();

    ~HidDevice();  // waits for the I/O thread
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    void queueReport(std::span<const uint8_t> sendArray);
    bool hasReceived() const;
    bool takeReceived(std::optional<Payload>& recvBytes);
    // Values reports that repeated the one before them since the last call. They are counted
    // instead of queued: a resting pedal repeats its readings, and taking them in again would
    // change nothing.
    uint32_t takeRepeatedValues() { return repeatedValues_.exchange(0); }
    const std::string& path() const { return path_; }
    // True once the I/O thread has ended, waiting at most `bound` for it.
    bool waitForThreadEnd(std::chrono::milliseconds bound);

    Channel clutchChannel{0};
    Channel brakeChannel{1};
    Channel throttleChannel{2};
    static std::atomic<bool> allThreadsStop;
    std::atomic<bool> hasError{false};
    uint32_t serialNumber = 0;
    uint16_t buildNumber = 0;
    uint64_t buildDate = 0;
    // Which channels' settings the unit has reported; until then the tool holds only defaults
    // and must not send them over the unit's own settings.
    std::array<bool, 3> settingsReceived{};
    bool identityReceived = false;
    int storeConfirmations = 0;  // answers to "Save setting to Pedal" so far
    int quietStores = 0;         // stores asked from outside the window, confirmed without a box
    std::vector<uint8_t> firmwareData;
    int32_t firmwareSendPosition = 0;

    Channel& channel(int index);

    static constexpr std::chrono::milliseconds kWaitTimeout{4000};
    static constexpr std::chrono::milliseconds kWriteTimeout{1000};
    // The beat on which every unit's stream is read: one batch per unit, and while the window
    // shows the readings one pump pass and one repaint per beat, 40 a second, below any display's
    // frame rate. The kernel keeps 64 reports for a hidraw reader, 64 ms at 1000 reports per
    // second, so a reader 39 ms late still loses none.
    static constexpr std::chrono::milliseconds kBatchPause{25};
    // How long after a frame went out the answer is read the moment it comes: a firmware block
    // request, which the unit sends only once the previous block arrived.
    static constexpr std::chrono::milliseconds kAnswerWindow{10};
    // Until the next beat, on the steady clock shared by the units' reader and the window; with
    // `beats` above 1, until the next beat that begins a run of that many.
    static std::chrono::milliseconds untilNextBeat(int beats = 1);
    static constexpr std::chrono::milliseconds kLoopPause{1};

private:
    friend class UnitReader;

    HidDevice(std::unique_ptr<HidHandle> deviceHandle, std::string devicePath);

    void run();
    void sendQueuedFrames();
    enum class ReadResult { Nothing, OnlyRepeats, Queued, Failed };
    // For the reader: takes what the unit sent and tells the window when there is news.
    ReadResult readAvailable();
    ReadResult readAvailableReports();
    int pollDescriptor() const { return handle_->pollDescriptor(); }
    std::chrono::steady_clock::time_point lastSend() const { return lastSend_; }
    static ManualResetEvent& stopEvent();
    static ManualResetEvent& serviceEvent();

    static constexpr size_t kMaxPayloadSize = kPayloadSize;
    // Reports asked for in one go: a batch read every other beat, 50 at 1000 a second, in one call.
    static constexpr size_t kReadBatch = 64;

    ConcurrentQueue<HidFrame> sendQueue_;
    ConcurrentQueue<Payload> receiveQueue_;
    std::vector<Payload> taken_;  // the reader's batches handed over, taken one by one up to nextTaken_
    size_t nextTaken_ = 0;
    ManualResetEvent sendQueuedEvent_;
    ManualResetEvent receivedEvent_;
    std::atomic<uint32_t> repeatedValues_{0};
    std::optional<Payload> lastValues_;  // the reader's own: the last values report it queued
    std::atomic<std::chrono::steady_clock::time_point> lastSend_{};
    std::unique_ptr<HidHandle> handle_;
    std::string path_;
    std::promise<void> threadEnded_;
    std::shared_future<void> threadEndedFuture_;
    std::thread thread_;
};
