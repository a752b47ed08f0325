/*
 * Stands in for a window and message sink when the pump runs with no display: its hooks draw
 * nothing and every message is answered Ok.
 */
#pragma once

#include "communication_pump.h"

// The window's share of the pump with nothing shown: the first unit becomes current.
class QuietWindow : public PumpWindow, public MessageSink {
public:
    void updateUnitPages() override {
        // Picks the first listed unit only while none is current, so a chosen unit stays current
        // across passes.
        if (!Global::currentDevice && !Global::deviceList.empty()) {
            Global::currentDevice = Global::deviceList.front();
        }
    }
    void fillPedalEditors(PedalIndex) override {}
    void repaintPedal(PedalIndex) override {}
    void setFirmwareInfoText(const std::string&) override {}
    void setDataRateText(const std::string&) override {}
    void serveFirmwareBlock(HidDevice&, const Payload&) override {}
    MessageAnswer showMessage(const std::string&, const std::string&, MessageButtons) override {
        return MessageAnswer::Ok;
    }
};
