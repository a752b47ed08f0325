#include "communication_pump.h"

#include <cstdio>

#include "debug_output.h"

namespace {
constexpr PedalIndex kPedals[] = {kClutch, kBrake, kThrottle};
}

std::string firmwareInfoText(const FirmwareIdentity& identity) {
    std::string date = "???";
    if (identity.BuildDate != 0) {
        const CivilDate d = dateFromTicks(identity.BuildDate);
        date = std::to_string(d.year) + "/" + std::to_string(d.month) + "/" + std::to_string(d.day);
    }
    char serial[16];
    std::snprintf(serial, sizeof serial, "%04X", identity.SerialNum);
    return "Version: " + std::to_string(identity.BuildNum) + "\r\nBuild date: " + date + "\r\nSN: " + serial;
}

CommunicationPump::CommunicationPump(HidBackend& backend, PumpWindow& window, MessageSink& messages)
    : backend_(backend), window_(window), messages_(messages) {}

void CommunicationPump::FindNewDevice() {
    while (auto device = HidDevice::FindHidDevices(backend_, Global::HidDevList)) {
        Global::HidDevList.push_back(std::move(device));
    }
    window_.UpdateProductPages();
}

void CommunicationPump::timer_communication_Tick() {
    if (!Global::FirstSearch) {
        FindNewDevice();
        Global::FirstSearch = true;
    }
    for (size_t i = 0; i < Global::HidDevList.size();) {
        // Held here so that a unit dropped while it is served stays alive until its turn ends.
        const std::shared_ptr<HidDevice> dev = Global::HidDevList[i];
        if (dev->HasError) {
            Global::HidDevList.erase(Global::HidDevList.begin() + static_cast<std::ptrdiff_t>(i));
            if (Global::CurrentDevice == dev) {
                Global::CurrentDevice.reset();
            }
            window_.UpdateProductPages();
            FindNewDevice();
            continue;
        }
        if (dev->CheckRecvMessage()) {
            serve(*dev);
        }
        ++i;
    }
}

void CommunicationPump::serve(HidDevice& dev) {
    std::optional<Payload> recvBytes;
    while (!dev.HasError && dev.GetRecvMessage(recvBytes)) {
        ProcessCommand(dev, *recvBytes);
    }
    for (PedalIndex pedal : kPedals) {
        if (NeedRedraw[pedal]) {
            window_.RepaintPedal(pedal);
            NeedRedraw[pedal] = false;
        }
    }
}

void CommunicationPump::ProcessCommand(HidDevice& dev, const Payload& recvBytes) {
    switch (recvBytes[0]) {
        case CMD_COMSTART:
            ProcessComStart(dev, recvBytes);
            break;
        case CMD_LOADCONFIG:
            ProcessLoadConfigFromHW(dev, recvBytes);
            break;
        case CMD_SAVECONFIG:
            messages_.showMessage("Settings successfully saved to Pedal");
            break;
        case CMD_VALUES:
            ++posDataCounter;
            ProcessValues(dev, recvBytes);
            break;
        case CMD_UPDATESTART:
            window_.ProcessUpdate(dev, recvBytes);
            break;
        default:
            break;
    }
}

void CommunicationPump::ProcessComStart(HidDevice& dev, const Payload& recvBytes) {
    DebugOutput::write("Com start recv");
    ComFW_ProecessComStart(dev, recvBytes);
    if (Global::CurrentDevice.get() == &dev) {
        UpdateCurrentDevFWInfo();
    }
    if (dev.BuildNum != kRequiredBuildNum) {
        messages_.showMessage(
            "FW Build Number is not correct!!\r\nCurrent FW: " + std::to_string(dev.BuildNum) +
            "\r\nRequired Build Num: " + std::to_string(kRequiredBuildNum));
    }
    dev.SendData(encodeCommand(CMD_LOADCONFIG));
}

void CommunicationPump::ProcessLoadConfigFromHW(HidDevice& dev, const Payload& recvBytes) {
    const uint8_t index = recvBytes[1];
    DebugOutput::write("LoadConfig FromHW: ch: " + std::to_string(index));
    Channel& channel = dev.channel(index);
    ComFW_ProecessConfig(channel, recvBytes);
    dev.SettingsReceived[static_cast<size_t>(channel.ChannelIndex())] = true;
    if (!Global::CurrentDevice) {
        return;
    }
    UpdateGUIConfig = true;
    if (index <= 2) {
        window_.UpdateGUIFromChannel(static_cast<PedalIndex>(index));
    }
    UpdateGUIConfig = false;
    if (index == kThrottle && Global::ShowMessageLoadFromFW) {
        // Shown after the guard is down, so that the nested event loop of the box cannot see it raised.
        Global::ShowMessageLoadFromFW = false;
        messages_.showMessage("Settings successfully loaded from Pedal");
    }
}

void CommunicationPump::ProcessValues(HidDevice& dev, const Payload& recvBytes) {
    bool changed[3] = {false, false, false};
    ComFW_ProcessValues(dev, recvBytes, changed[0], changed[1], changed[2]);
    if (Global::CurrentDevice.get() == &dev) {
        // Only ever raised here: an unchanged report behind a changed one in the same pass
        // must not take back the repaint the first one asked for.
        for (PedalIndex pedal : kPedals) {
            NeedRedraw[pedal] = NeedRedraw[pedal] || changed[pedal];
        }
    }
}

void CommunicationPump::UpdateCurrentDevFWInfo() {
    if (const auto& dev = Global::CurrentDevice) {
        window_.SetFirmwareInfoText(firmwareInfoText({dev->SerialNum, dev->BuildNum, dev->BuildDate}));
    }
}

void CommunicationPump::bt_LoadPedal_Click() {
    if (!Global::CurrentDevice) {
        return;
    }
    Global::ShowMessageLoadFromFW = true;
    Global::CurrentDevice->SendData(encodeCommand(CMD_LOADCONFIG));
}

void CommunicationPump::bt_SavePedal_Click() {
    if (Global::CurrentDevice) {
        Global::CurrentDevice->SendData(encodeCommand(CMD_SAVECONFIG));
    }
}

bool CommunicationPump::UpdateConfig(const Channel& channel) {
    // Filling the editors before the unit's settings arrived would send it the defaults.
    if (UpdateGUIConfig || !Global::CurrentDevice ||
        !Global::CurrentDevice->SettingsReceived[static_cast<size_t>(channel.ChannelIndex())]) {
        return false;
    }
    ComFW_SendConfig(*Global::CurrentDevice, channel);
    return true;
}

void CommunicationPump::timer1_Tick() {
    window_.SetDataRateText("Data per second: " + std::to_string(posDataCounter));
    posDataCounter = 0;
}
