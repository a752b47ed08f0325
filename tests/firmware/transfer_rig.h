#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "communication_pump.h"
#include "firmware_update.h"
#include "global.h"

// What the progress dialog was told.
struct RecordingProgress : UpdateProgress {
    void showProgress(const std::string& byteText, int barValue) override {
        labels.push_back(byteText);
        bars.push_back(barValue);
    }
    void closeByProgram() override { ++closes; }

    std::vector<std::string> labels;
    std::vector<int> bars;
    int closes = 0;
};

// The main window's share of a firmware transfer: the pump hands it the block requests, and
// every change of the device list reaches the transfer. Units live in Global::HidDevList.
class TransferRig : public PumpWindow {
public:
    TransferRig(HidBackend& backend, MessageSink& messages, FirmwareTransfer::Wait wait)
        : transfer(messages, std::move(wait)), pump(backend, *this, messages) {}

    void UpdateProductPages() override {
        if (!Global::CurrentDevice && !Global::HidDevList.empty()) {
            Global::CurrentDevice = Global::HidDevList.front();
        }
        transfer.deviceListChanged(Global::HidDevList);
    }
    void UpdateGUIFromChannel(PedalIndex) override {}
    void RepaintPedal(PedalIndex) override {}
    void SetFirmwareInfoText(const std::string&) override {}
    void SetDataRateText(const std::string&) override {}
    void ProcessUpdate(HidDevice& dev, const Payload& recvBytes) override {
        ++requestsSeen;
        transfer.ProcessUpdate(dev, recvBytes);
    }

    // Runs pump passes back to back until `done` holds; false when the bound passed first.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            pump.timer_communication_Tick();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::yield();
        }
    }

    // The unit at `index` of the device list once it has identified itself.
    std::shared_ptr<HidDevice> identifiedUnit(size_t index, uint16_t buildNum) {
        const bool found = pumpUntil([&] {
            return Global::HidDevList.size() > index && Global::HidDevList[index]->BuildNum == buildNum;
        });
        return found ? Global::HidDevList[index] : nullptr;
    }

    FirmwareTransfer transfer;
    CommunicationPump pump;
    RecordingProgress progress;
    int requestsSeen = 0;  // block requests the pump dispatched, served or not
};
