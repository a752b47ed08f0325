/*
 * Drains the reports each open unit has queued and dispatches them by their first byte. An
 * identity report triggers a request for the unit's configuration. Each configuration report marks
 * its channel as received and refills that pedal's editors. Values reports only mark pedals for
 * repainting, and the repaints happen once at the end of a pass. The state is shared with the
 * window through Global: the unit list, the current unit, the first-search flag and the flag that
 * announces the next load.
 */
#include "communication_pump.h"

#include <algorithm>
#include <cstdio>

#include "debug_output.h"
#include "unit_access.h"

namespace {
// Used to index needsRedraw and the `changed` flags by PedalIndex value.
constexpr PedalIndex kPedals[] = {kClutch, kBrake, kThrottle};
}

std::string firmwareInfoText(const FirmwareIdentity& identity) {
    std::string date = "???";
    if (identity.buildDate != 0) {
        const CivilDate d = dateFromTicks(identity.buildDate);
        date = std::to_string(d.year) + "/" + std::to_string(d.month) + "/" + std::to_string(d.day);
    }
    char serial[16];
    std::snprintf(serial, sizeof serial, "%04X", identity.serialNumber);
    return "Version: " + std::to_string(identity.buildNumber) + "\r\nBuild date: " + date +
           "\r\nSN: " + serial;
}

CommunicationPump::CommunicationPump(HidBackend& backend, PumpWindow& window, MessageSink& messages)
    : backend_(backend), window_(window), messages_(messages) {}

void CommunicationPump::findNewDevice() {
    // Repeats until openNewUnit yields no unit, appending each one it opens to the shared list.
    while (auto device = HidDevice::openNewUnit(backend_, Global::deviceList, &openFailures_)) {
        Global::deviceList.push_back(std::move(device));
    }
    // Told again at every search, which runs on device events only, never on a timer.
    for (const UnitOpenFailure& failure : openFailures_) {
        DebugOutput::write(openFailureDebugLine(failure));
    }
    window_.updateUnitPages();
}

bool CommunicationPump::pumpOnce() {
    // firstSearch starts false, so the very first pass performs the initial search before serving
    // anything.
    if (!Global::firstSearch) {
        findNewDevice();
        Global::firstSearch = true;
    }
    countRepeatedValues();
    bool served = false;
    // i is advanced only for a unit that stays in the list; after an erase, the next unit has
    // moved into slot i.
    for (size_t i = 0; i < Global::deviceList.size();) {
        // Held here so that a unit dropped while it is served stays alive until its turn ends.
        const std::shared_ptr<HidDevice> dev = Global::deviceList[i];
        if (dev->hasError) {
            served = true;
            // A failed unit counts as served, so the caller sees activity. It is dropped from the
            // list and from currentDevice, and then the pages are rebuilt and a new search runs.
            Global::deviceList.erase(Global::deviceList.begin() + static_cast<std::ptrdiff_t>(i));
            if (Global::currentDevice == dev) {
                Global::currentDevice.reset();
            }
            window_.updateUnitPages();
            findNewDevice();
            continue;
        }
        if (dev->hasReceived() && serve(*dev)) {
            served = true;
        }
        ++i;
    }
    // Once per pass, whichever units were served: only the current unit's readings are shown.
    for (PedalIndex pedal : kPedals) {
        if (needsRedraw[pedal]) {
            window_.repaintPedal(pedal);
            needsRedraw[pedal] = false;
        }
    }
    return served;
}

bool CommunicationPump::serve(HidDevice& dev) {
    std::optional<Payload> recvBytes;
    bool any = false;
    // Stops as soon as the unit has failed, even if reports are still queued; the next pass
    // removes that unit.
    while (!dev.hasError && dev.takeReceived(recvBytes)) {
        dispatch(dev, *recvBytes);
        any = true;
    }
    return any;
}

void CommunicationPump::dispatch(HidDevice& dev, const Payload& recvBytes) {
    // Byte 0 is the command code; codes not listed here are ignored.
    switch (recvBytes[0]) {
        case CMD_COMSTART:
            handleIdentity(dev, recvBytes);
            break;
        case CMD_LOADCONFIG:
            handleConfig(dev, recvBytes);
            break;
        case CMD_SAVECONFIG:
            ++dev.storeConfirmations;
            window_.settingsStored(dev);
            // quietStores counts the stores that were requested without an announcement. For
            // example, two storeSettingsIn(unit, false) calls make it 2, so the next two
            // confirmations are silent and a third one shows the message.
            if (dev.quietStores > 0) {
                --dev.quietStores;
            } else {
                messages_.showMessage("Settings successfully saved to Pedal");
            }
            break;
        case CMD_VALUES:
            ++valuesReportCount;
            handleValues(dev, recvBytes);
            break;
        case CMD_UPDATESTART:
            window_.serveFirmwareBlock(dev, recvBytes);
            break;
        default:
            break;
    }
}

void CommunicationPump::handleIdentity(HidDevice& dev, const Payload& recvBytes) {
    DebugOutput::write("Com start recv");
    storeIdentity(dev, recvBytes);
    if (Global::currentDevice.get() == &dev) {
        showCurrentFirmwareInfo();
    }
    // A wrong build is only warned about; its configuration is still requested.
    if (dev.buildNumber != kRequiredBuildNumber) {
        messages_.showMessage(
            "FW Build Number is not correct!!\r\nCurrent FW: " + std::to_string(dev.buildNumber) +
            "\r\nRequired Build Num: " + std::to_string(kRequiredBuildNumber));
    }
    dev.queueReport(encodeCommand(CMD_LOADCONFIG));
}

void CommunicationPump::handleConfig(HidDevice& dev, const Payload& recvBytes) {
    // Byte 1 is the channel index.
    const uint8_t index = recvBytes[1];
    DebugOutput::write("LoadConfig FromHW: ch: " + std::to_string(index));
    Channel& channel = dev.channel(index);
    decodeConfig(channel, recvBytes);
    const auto allReceived = [&dev] {
        return std::all_of(dev.settingsReceived.begin(), dev.settingsReceived.end(),
                           [](bool b) { return b; });
    };
    // settingsReceived is never cleared here, so settingsArrived fires only on the report that
    // completes the set, not on later loads.
    const bool knownBefore = allReceived();
    dev.settingsReceived[static_cast<size_t>(channel.index())] = true;
    if (!knownBefore && allReceived()) {
        window_.settingsArrived(dev);
    }
    // The channel's settings are decoded and recorded for every unit, but editors are filled only
    // when some unit is current.
    if (!Global::currentDevice) {
        return;
    }
    // While this is raised, sendChannelConfig refuses to send, so the values the editors receive
    // are not echoed back to the unit. Indices above 2 fill no editor.
    fillingEditors = true;
    if (index <= 2) {
        window_.fillPedalEditors(static_cast<PedalIndex>(index));
    }
    fillingEditors = false;
    // The load message waits for the throttle, index 2, and it clears the flag so that a single
    // request announces only once.
    if (index == kThrottle && Global::announceNextLoad) {
        // Shown after the guard is down, so that the nested event loop of the box cannot see it raised.
        Global::announceNextLoad = false;
        messages_.showMessage("Settings successfully loaded from Pedal");
    }
}

void CommunicationPump::handleValues(HidDevice& dev, const Payload& recvBytes) {
    bool changed[3] = {false, false, false};
    // Sets each pedal's flag when its reading changed.
    decodeValues(dev, recvBytes, changed[0], changed[1], changed[2]);
    if (Global::currentDevice.get() == &dev) {
        // Only ever raised here: an unchanged report behind a changed one in the same pass
        // must not take back the repaint the first one asked for.
        for (PedalIndex pedal : kPedals) {
            needsRedraw[pedal] = needsRedraw[pedal] || changed[pedal];
        }
    }
}

void CommunicationPump::showCurrentFirmwareInfo() {
    // With no current unit, the firmware text is left as it was.
    if (const auto& dev = Global::currentDevice) {
        window_.setFirmwareInfoText(firmwareInfoText({dev->serialNumber, dev->buildNumber, dev->buildDate}));
    }
}

void CommunicationPump::requestSettingsFromUnit() {
    if (!Global::currentDevice) {
        return;
    }
    // handleConfig consumes this flag when the throttle's configuration arrives.
    Global::announceNextLoad = true;
    Global::currentDevice->queueReport(encodeCommand(CMD_LOADCONFIG));
}

void CommunicationPump::storeSettingsInUnit(bool announce) {
    if (Global::currentDevice) {
        storeSettingsIn(*Global::currentDevice, announce);
    }
}

void CommunicationPump::storeSettingsIn(HidDevice& unit, bool announce) {
    // A quiet store adds one to quietStores; the SAVECONFIG handler in dispatch takes one off for
    // each confirmation.
    unit.quietStores += announce ? 0 : 1;
    unit.queueReport(encodeCommand(CMD_SAVECONFIG));
}

bool CommunicationPump::sendChannelConfig(const Channel& channel) {
    // Filling the editors before the unit's settings arrived would send it the defaults.
    if (fillingEditors || !Global::currentDevice ||
        !Global::currentDevice->settingsReceived[static_cast<size_t>(channel.index())]) {
        return false;
    }
    queueConfigReport(*Global::currentDevice, channel);
    return true;
}

void CommunicationPump::countRepeatedValues() {
    for (const auto& dev : Global::deviceList) {
        valuesReportCount += static_cast<int>(dev->takeRepeatedValues());
    }
}

void CommunicationPump::updateDataRate() {
    countRepeatedValues();
    window_.setDataRateText("Data per second: " + std::to_string(valuesReportCount));
    // Reset after it is shown, so the next text counts only the reports that arrive after this
    // call.
    valuesReportCount = 0;
}
