#pragma once

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "main_form.h"
#include "recording_message_sink.h"
#include "simulated_rig.h"

// A main window on simulated units, with its message boxes recorded and its pump driven by the
// test pass by pass.
class MainFormTest : public SimulatedRig {
protected:
    void SetUp() override {
        SimulatedRig::SetUp();
        Global::reset();
    }
    void TearDown() override {
        form.reset();
        SimulatedRig::TearDown();
    }

    MainForm& start(int units, HotkeyServices hotkeys = HotkeyServices::detached()) {
        for (int i = 0; i < units; ++i) {
            plug();
        }
        form = std::make_unique<MainForm>(environment.backend, messages, std::move(hotkeys));
        return *form;
    }

    // Pump passes and window events until the condition holds.
    bool pumpUntil(const std::function<bool()>& condition,
                   std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        return waitUntil(
            [&] {
                QApplication::processEvents();
                form->pump().pumpOnce();
                return condition();
            },
            bound);
    }

    bool allConfigured() {
        return !Global::deviceList.empty() &&
               std::all_of(environment.simulatedUnits.begin(), environment.simulatedUnits.end(),
                           [](const auto& u) { return u->receivedFrames().size() >= 2; }) &&
               std::all_of(Global::deviceList.begin(), Global::deviceList.end(), [](const auto& d) {
                   return d->buildNumber == 23 &&
                          d->settingsReceived == std::array<bool, 3>{true, true, true};
               });
    }

    HidDevice& deviceOf(const SimulatedUnit& unit) {
        const auto& units = environment.simulatedUnits;
        const auto number = static_cast<size_t>(
            std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.get() == &unit; }) -
            units.begin() + 1);
        for (const auto& dev : Global::deviceList) {
            if (dev->path() == HidEnvironment::simulatedPath(number)) {
                return *dev;
            }
        }
        throw std::runtime_error("the unit is not connected");
    }

    // Sends the unit a marker report (a code it ignores) and waits until it arrives; frames keep
    // their order, so everything sent before it has arrived too. Returns the frame count after it.
    size_t mark(SimulatedUnit& unit) {
        const uint8_t id = ++markers_;
        deviceOf(unit).queueReport(std::vector<uint8_t>{kMarker, id});
        size_t end = 0;
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            form->pump().pumpOnce();
            const auto frames = unit.receivedFrames();
            for (size_t i = frames.size(); i-- > 0;) {
                if (frames[i][1] == kMarker && frames[i][2] == id) {
                    end = i + 1;
                    return true;
                }
            }
            return false;
        })) << "the marker reached the unit";
        return end;
    }

    // What the window sent the unit from frame `from` on, markers left out.
    std::vector<HidFrame> framesSince(SimulatedUnit& unit, size_t from) {
        const size_t end = mark(unit);
        const auto frames = unit.receivedFrames();
        std::vector<HidFrame> sent;
        for (size_t i = from; i + 1 < end; ++i) {
            if (frames[i][1] != kMarker) {
                sent.push_back(frames[i]);
            }
        }
        return sent;
    }

    static constexpr uint8_t kMarker = 0x7E;
    uint8_t markers_ = 0;
    RecordingMessageSink messages;
    std::unique_ptr<MainForm> form;
};

// The payload of a frame the unit received, without its report id.
inline Payload payloadOf(const HidFrame& frame) {
    Payload p;
    std::copy(frame.begin() + 1, frame.end(), p.begin());
    return p;
}
