#pragma once

#include <array>
#include <string>

#include "global.h"
#include "hid_backend.h"
#include "message_sink.h"
#include "report_codec.h"

enum PedalIndex : int { kClutch = 0, kBrake = 1, kThrottle = 2 };

// What the pump needs from the main window.
class PumpWindow {
public:
    virtual ~PumpWindow() = default;
    virtual void UpdateProductPages() = 0;
    virtual void UpdateGUIFromChannel(PedalIndex pedal) = 0;  // UpdateGUIFrom{Clutch,Break,Throttle}Channel
    virtual void RepaintPedal(PedalIndex pedal) = 0;          // its dead-zone, input, output and curve graphs
    virtual void SetFirmwareInfoText(const std::string& text) = 0;  // bt_FWinfo, lines joined by "\r\n"
    virtual void SetDataRateText(const std::string& text) = 0;      // label1
    virtual void ProcessUpdate(HidDevice& dev, const Payload& recvBytes) = 0;  // a firmware block request
};

// The communication pump and command dispatch of the main window, without the window: the
// window's timers call the ticks, and the pump calls back through PumpWindow and MessageSink.
class CommunicationPump : public HidBackend::Observer {
public:
    CommunicationPump(HidBackend& backend, PumpWindow& window, MessageSink& messages);

    void timer_communication_Tick();  // one pass; the caller keeps its timer stopped meanwhile
    void timer1_Tick();
    void FindNewDevice();
    void bt_LoadPedal_Click();
    void bt_SavePedal_Click();
    void UpdateCurrentDevFWInfo();
    void hidDeviceArrived() override { FindNewDevice(); }

    void ProcessCommand(HidDevice& dev, const Payload& recvBytes);

    // Sends a channel's configuration to the current unit unless the editors are being filled
    // from the unit; true when it was sent.
    bool UpdateConfig(const Channel& channel);

    std::array<bool, 3> NeedRedraw{};  // NeedRedrawClutch, NeedRedrawBreak, NeedRedrawThrottle
    bool UpdateGUIConfig = false;
    int posDataCounter = 0;

    static constexpr uint16_t kRequiredBuildNum = 23;

private:
    void ProcessComStart(HidDevice& dev, const Payload& recvBytes);
    void ProcessLoadConfigFromHW(HidDevice& dev, const Payload& recvBytes);
    void ProcessValues(HidDevice& dev, const Payload& recvBytes);
    void serve(HidDevice& dev);

    HidBackend& backend_;
    PumpWindow& window_;
    MessageSink& messages_;
};

// "Version: 23\r\nBuild date: 2019/3/7\r\nSN: 01A2"
std::string firmwareInfoText(const FirmwareIdentity& identity);
