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
// every change of the device list reaches the transfer. Units live in Global::deviceList.
class TransferRig : public PumpWindow {
public:
    TransferRig(HidBackend& backend, MessageSink& messages, FirmwareTransfer::Wait wait)
        : transfer(messages, std::move(wait)), pump(backend, *this, messages) {}

    void updateUnitPages() override {
        if (!Global::currentDevice && !Global::deviceList.empty()) {
            Global::currentDevice = Global::deviceList.front();
        }
        transfer.deviceListChanged(Global::deviceList);
    }
    void fillPedalEditors(PedalIndex) override {}
    void repaintPedal(PedalIndex) override {}
    void setFirmwareInfoText(const std::string&) override {}
    void setDataRateText(const std::string&) override {}
    void serveFirmwareBlock(HidDevice& dev, const Payload& recvBytes) override {
        ++requestsSeen;
        transfer.serveFirmwareBlock(dev, recvBytes);
    }

    // Runs pump passes back to back until `done` holds; false when the bound passed first.
    bool pumpUntil(const std::function<bool()>& done,
                   std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            pump.pumpOnce();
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
            return Global::deviceList.size() > index && Global::deviceList[index]->buildNumber == buildNum;
        });
        return found ? Global::deviceList[index] : nullptr;
    }

    FirmwareTransfer transfer;
    CommunicationPump pump;
    RecordingProgress progress;
    int requestsSeen = 0;  // block requests the pump dispatched, served or not
};
