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

// One connected pedal unit. Its I/O thread only moves bytes between the unit and two queues;
// everything else here belongs to the window thread.
class HidDevice {
public:
    using List = std::vector<std::shared_ptr<HidDevice>>;

    // Opens one unit that is not in the list yet, starts its thread and queues the identity
    // request; nullptr when there is none.
    static std::shared_ptr<HidDevice> FindHidDevices(HidBackend& backend, const List& currentDeviceList);

    // Asks every I/O thread to end, and wakes them so they need not sit out their wait.
    static void StopSignal();
    // Lets threads run again after a StopSignal; for a fresh start in the same process (tests).
    static void ClearStopSignal();

    ~HidDevice();  // waits for the I/O thread
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    void SendData(std::span<const uint8_t> sendArray);
    bool CheckRecvMessage() const;
    bool GetRecvMessage(std::optional<Payload>& recvBytes);
    const std::string& DevPath() const { return DevPath_; }
    // True once the I/O thread has ended, waiting at most `bound` for it.
    bool WaitForThreadEnd(std::chrono::milliseconds bound);

    Channel ClutchChannel{0};
    Channel BreakChannel{1};
    Channel ThrottleChannel{2};
    static std::atomic<bool> AllThreadStop;
    std::atomic<bool> HasError{false};
    uint32_t SerialNum = 0;
    uint16_t BuildNum = 0;
    uint64_t BuildDate = 0;
    // Which channels' settings the unit has reported; until then the tool holds only defaults
    // and must not send them over the unit's own settings.
    std::array<bool, 3> SettingsReceived{};
    std::vector<uint8_t> FWData;
    int32_t FWDataSendPos = 0;

    Channel& channel(int index);

    static constexpr std::chrono::milliseconds kWaitTimeout{4000};
    static constexpr std::chrono::milliseconds kWriteTimeout{1000};
    static constexpr std::chrono::milliseconds kLoopPause{1};

private:
    HidDevice(std::unique_ptr<HidHandle> DeviceHandle_p, std::string DevPath_p);

    void DeviceCommunicationThread();
    void DeviceCommunicationSend();
    bool readAvailableReports();  // false when the device failed
    static ManualResetEvent& StopEvent();

    static constexpr size_t MESSAGESIZEVALID = kPayloadSize;

    ConcurrentQueue<HidFrame> QueueSend;
    ConcurrentQueue<Payload> QueueRecv;
    ManualResetEvent EventQueueSend;
    ManualResetEvent EventQueueRecv;
    bool recvSignalled_ = false;  // I/O thread only
    std::unique_ptr<HidHandle> DeviceHandle;
    std::string DevPath_;
    std::promise<void> threadEnded_;
    std::shared_future<void> threadEndedFuture_;
    std::thread thread;
};
