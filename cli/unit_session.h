#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "communication_pump.h"
#include "firmware_update.h"
#include "hid_device.h"

#include <QSocketNotifier>

// A unit's three channels: clutch, brake, throttle.
using UnitSettings = std::array<Channel, 3>;

// The window's communication pump without the window: units are opened, identified and served
// by the same code, and the caller waits in a local event loop for what it asked of them.
class UnitSession : public PumpWindow {
public:
    // How long a unit may take to answer a request before it counts as not answering.
    static constexpr std::chrono::milliseconds kAnswerBound{3000};
    // An I/O thread leaves its loop within this after the stop signal.
    static constexpr std::chrono::milliseconds kThreadEndBound{4000};

    UnitSession(HidBackend& backend, MessageSink& messages);
    ~UnitSession() override;
    UnitSession(const UnitSession&) = delete;
    UnitSession& operator=(const UnitSession&) = delete;

    // Opens every unit there is and waits until each has said who it is and sent its settings;
    // a unit that does not within the bound is left out.
    HidDevice::List openUnits();
    // Lets go of every unit, with its stop report; the next openUnits() opens them again.
    void closeUnits();

    // Asks the unit for its settings again and waits at most `bound` for them; false when they
    // did not come.
    bool readSettings(HidDevice& unit, std::chrono::milliseconds bound = kAnswerBound);
    // Sends the settings, stores them when asked, and waits until the unit has taken them
    // (it answers a settings request after them); false when it did not answer.
    bool applySettings(HidDevice& unit, const UnitSettings& settings, bool store);

    // The units found at the last search that could not be opened, and why.
    const std::vector<UnitOpenFailure>& openFailures() const { return pump_.openFailures(); }

    // The values reports the units have sent so far, repeats included: a count that stands still
    // is a unit that stopped answering.
    int valuesReceived();

    // Runs the event loop, pump passes included, until `done` holds or the bound passes.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
    // Ends the innermost waitUntil at once, as if its bound had passed.
    void interrupt();

    // Served by the firmware block requests while set.
    FirmwareTransfer* firmwareTransfer = nullptr;
    // Called after every pump pass, outside of it.
    std::function<void()> afterPass;

    // PumpWindow
    void updateUnitPages() override;
    void fillPedalEditors(PedalIndex) override {}
    void repaintPedal(PedalIndex) override {}
    void setFirmwareInfoText(const std::string&) override {}
    void setDataRateText(const std::string&) override {}
    void serveFirmwareBlock(HidDevice& dev, const Payload& recvBytes) override;

private:
    void pumpOnce();

    HidBackend& backend_;
    CommunicationPump pump_;
    std::unique_ptr<QSocketNotifier> serviceNotifier_;
    std::unique_ptr<QSocketNotifier> arrivalNotifier_;
    std::function<void()> waitCheck_;
    std::function<void()> interruptWait_;
};

UnitSettings settingsOf(HidDevice& unit);
bool settingsComplete(const HidDevice& unit);
