#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "controller_backend.h"
#include "manual_reset_event.h"

// What a simulated pad is: its input id and its buttons, numbered from 1 and coded as the
// kernel codes them for a collection of this kind (from `firstBlockCode` on, then trigger-happy).
struct SimulatedPadModel {
    uint16_t vendorId, productId;
    uint16_t firstBlockCode;  // BTN_GAMEPAD, BTN_JOYSTICK or BTN_MISC
    uint32_t buttons;
};

inline constexpr SimulatedPadModel kSimulatedPadModels[] = {
    {0x0ABC, 0x0002, BTN_GAMEPAD, 12},   // a game pad
    {0x0DEF, 0x0101, BTN_JOYSTICK, 40},  // a wheel with a button rim, buttons above 16 and 32
};
inline constexpr const SimulatedPadModel& kSimulatedGamePad = kSimulatedPadModels[0];
inline constexpr const SimulatedPadModel& kSimulatedWheel = kSimulatedPadModels[1];

// The device end of a simulated controller: writes input_event records on the wire of its current
// opening, one message per send, as the kernel delivers them to a reader that takes only key
// events (other events are left out, and so is a report left empty). Keeps its key state as the
// kernel would.
class SimulatedPad {
public:
    explicit SimulatedPad(const SimulatedPadModel& model) : model_(model) {}

    // Sends one report in which the buttons go down, or up. Buttons the model lacks are left out.
    bool press(std::initializer_list<uint32_t> buttons) { return sendButtons(buttons, 1); }
    bool release(std::initializer_list<uint32_t> buttons) { return sendButtons(buttons, 0); }
    // Sends the events as one message, at most kControllerReadBatch; false when nobody reads.
    // A message left empty is not sent.
    bool send(std::span<const input_event> events);

    KeyBits keys() const;
    const SimulatedPadModel& model() const { return model_; }

    void connect(UniqueFd wire);
    void disconnect();

private:
    bool sendButtons(std::initializer_list<uint32_t> buttons, int value);

    const SimulatedPadModel model_;
    mutable std::mutex mutex_;
    UniqueFd wire_;
    KeyBits keys_;
};

// Simulated input devices plugged in by tests, benchmarks and demos.
class SimulatedControllerBackend : public ControllerBackend {
public:
    // Plugs a pad in at `path` and announces it.
    std::shared_ptr<SimulatedPad> plug(const std::string& path, const SimulatedPadModel& model);
    // Plugs in a device that is no controller, such as a keyboard.
    void plugOther(const InputDeviceInfo& info);
    // Ends the pad's wire, as the kernel does, and announces the removal.
    void unplug(const std::string& path);

    int hotplugDescriptor() const override { return hotplug_.descriptor(); }
    int openings() const;  // how often any device was opened
    // Makes every opening of the device fail with `error` (an errno); 0 lets it open again.
    void refuseOpen(const std::string& path, int error);

protected:
    std::vector<InputDeviceInfo> enumerate() override;
    ControllerOpenResult open(const InputDeviceInfo& device) override;
    HotplugChanges takeHotplug() override;

private:
    struct Device {
        InputDeviceInfo info;
        std::shared_ptr<SimulatedPad> pad;  // none for other devices
    };

    void announce(const std::function<void(HotplugChanges&)>& change);

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    HotplugChanges pending_;
    int openings_ = 0;
    std::map<std::string, int> refusals_;
    ManualResetEvent hotplug_;
};
