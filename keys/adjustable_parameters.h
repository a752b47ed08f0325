#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "key_observer.h"
#include "key_type.h"

enum class AdjustmentReason { Decrease = 0, Increase = 1, Show = 2 };

// One setting of the current pedal unit that hotkeys raise and lower.
struct AdjustableParameter {
    KeyEventType type;
    KeyType decrease;
    KeyType increase;
    int32_t step = 100;  // hundredths of the parameter's display unit
    bool showOnOverlay = false;
    bool playSound = false;  // the "switch" sound on every adjustment
    int32_t maxStep = 10000;
};

// The seven adjustable parameters, matched against every key release and controller button.
// Everything here runs on the window thread.
class AdjustableParameters {
public:
    using Callback = std::function<void(const AdjustableParameter&, AdjustmentReason)>;

    AdjustableParameters();

    const AdjustableParameter& parameter(KeyEventType type) const { return table_.at(type); }

    // The table keeps its own copies of bindings; nothing is notified.
    void setDecreaseKey(KeyEventType type, const KeyType& key) { table_.at(type).decrease = key; }
    void setIncreaseKey(KeyEventType type, const KeyType& key) { table_.at(type).increase = key; }
    // Clamped to 0 … maxStep.
    void setStep(KeyEventType type, int32_t step);
    // Tells every callback, even when nothing changed and while bindings are off: the overlay
    // follows the hotkey dialog's ticks.
    void setShowOnOverlay(KeyEventType type, bool show);
    void setPlaySound(KeyEventType type, bool play) { table_.at(type).playSound = play; }
    // Taken as stored, without the clamping of setStep.
    void restore(const AdjustableParameter& stored);

    // Callbacks are told in the order they were added and are never removed.
    void addNotifyCallback(Callback callback) { callbacks_.push_back(std::move(callback)); }
    // Bindings act only while active; the hotkey dialog switches them off while it is open.
    void setNotifyActive(bool active) { active_ = active; }
    bool notifyActive() const { return active_; }

    // Every matching binding fires, in table order, a parameter's decrease before its increase.
    void handleKeyRelease(const KeyRelease& release);
    // Any controller of the same model as the one a binding was made with fires it.
    void handleControllerButton(uint32_t devPvid, uint32_t button);

    // One step as the parameter's own binding makes it, asked for from outside (a desktop's
    // shortcut running tunewell); false while bindings rest.
    bool step(KeyEventType type, AdjustmentReason reason);

    // Every keyboard binding, in table order, for observers that register keys with the desktop.
    std::vector<WantedKey> wantedKeys() const;

private:
    void notify(const AdjustableParameter& parameter, AdjustmentReason reason);
    void fireMatching(const std::function<bool(const KeyType&)>& matches);

    std::array<AdjustableParameter, kKeyEventTypeCount> table_;
    std::vector<Callback> callbacks_;
    bool active_ = true;
};
