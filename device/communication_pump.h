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
    virtual void updateUnitPages() = 0;
    virtual void fillPedalEditors(PedalIndex pedal) = 0;
    virtual void repaintPedal(PedalIndex pedal) = 0;  // its dead-zone, input, output and curve graphs
    virtual void setFirmwareInfoText(const std::string& text) = 0;  // lines joined by "\r\n"
    virtual void setDataRateText(const std::string& text) = 0;
    // A firmware block request arrived from `dev`.
    virtual void serveFirmwareBlock(HidDevice& dev, const Payload& recvBytes) = 0;
    // `dev` has sent the settings of all its pedals for the first time since it was opened.
    virtual void settingsArrived(HidDevice&) {}
    // `dev` has acknowledged storing its settings.
    virtual void settingsStored(HidDevice&) {}
};

// The communication pump and command dispatch of the main window, without the window: the
// window's timers call the ticks, and the pump calls back through PumpWindow and MessageSink.
class CommunicationPump : public HidBackend::Observer {
public:
    CommunicationPump(HidBackend& backend, PumpWindow& window, MessageSink& messages);

    // One pass; the caller keeps its timer stopped meanwhile. True when some unit had reports
    // queued or had failed.
    bool pumpOnce();
    void updateDataRate();
    // Adds the values reports the units counted as repeats to valuesReportCount.
    void countRepeatedValues();
    void findNewDevice();
    void requestSettingsFromUnit();
    // `announce`: the confirmation is shown as a message, as for the user's own button.
    void storeSettingsInUnit(bool announce = true);
    void storeSettingsIn(HidDevice& unit, bool announce);
    void showCurrentFirmwareInfo();
    void hidDeviceArrived() override { findNewDevice(); }

    void dispatch(HidDevice& dev, const Payload& recvBytes);

    // Sends a channel's configuration to the current unit unless the editors are being filled
    // from the unit; true when it was sent.
    bool sendChannelConfig(const Channel& channel);

    // The units the last search found but could not open, each also told to the debug output.
    const std::vector<UnitOpenFailure>& openFailures() const { return openFailures_; }

    std::array<bool, 3> needsRedraw{};  // by PedalIndex
    bool fillingEditors = false;
    int valuesReportCount = 0;

    static constexpr uint16_t kRequiredBuildNumber = 23;

private:
    void handleIdentity(HidDevice& dev, const Payload& recvBytes);
    void handleConfig(HidDevice& dev, const Payload& recvBytes);
    void handleValues(HidDevice& dev, const Payload& recvBytes);
    bool serve(HidDevice& dev);  // true when it took any report

    HidBackend& backend_;
    PumpWindow& window_;
    MessageSink& messages_;
    std::vector<UnitOpenFailure> openFailures_;
};

// "Version: 23\r\nBuild date: 2019/3/7\r\nSN: 01A2"
std::string firmwareInfoText(const FirmwareIdentity& identity);
