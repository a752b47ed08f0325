/*
 * Keeps one AdjustableParameter per key event type and turns key releases, controller buttons and
 * outside step requests into calls to the registered callbacks. Bindings reach notify only through
 * fireMatching or step, and both stay silent while active_ is false. setShowOnOverlay calls notify
 * directly, so it fires even then, while the other setters and restore change the table without
 * telling anyone.
 */
#include "adjustable_parameters.h"

#include <algorithm>

AdjustableParameters::AdjustableParameters() {
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        // The first three are on the overlay and sound from the start.
        const bool prominent = i <= EXP_THRL;
        // No bindings, a step of 100 and a largest step of 10000; the overlay and sound flags both
        // follow prominent.
        table_[static_cast<size_t>(i)] = {
            static_cast<KeyEventType>(i), {}, {}, 100, prominent, prominent, 10000};
    }
}

void AdjustableParameters::setStep(KeyEventType type, int32_t step) {
    AdjustableParameter& p = table_.at(type);
    // Example: 12000 becomes 10000 and -5 becomes 0; at() throws for an index outside the table.
    p.step = std::clamp(step, 0, p.maxStep);
}

void AdjustableParameters::setShowOnOverlay(KeyEventType type, bool show) {
    AdjustableParameter& p = table_.at(type);
    p.showOnOverlay = show;
    notify(p, AdjustmentReason::Show);
}

// Type and maxStep stay as the table has them.
void AdjustableParameters::restore(const AdjustableParameter& stored) {
    AdjustableParameter& p = table_.at(stored.type);
    p.decrease = stored.decrease;
    p.increase = stored.increase;
    p.step = stored.step;
    p.showOnOverlay = stored.showOnOverlay;
    p.playSound = stored.playSound;
}

void AdjustableParameters::handleKeyRelease(const KeyRelease& r) {
    fireMatching([&](const KeyType& k) { return k.matchesKey(r.alt, r.ctrl, r.shift, r.virtualKey); });
}

void AdjustableParameters::handleControllerButton(uint32_t devPvid, uint32_t button) {
    fireMatching([&](const KeyType& k) { return k.matchesButton(devPvid, button); });
}

std::vector<WantedKey> AdjustableParameters::wantedKeys() const {
    std::vector<WantedKey> keys;
    for (const AdjustableParameter& p : table_) {
        std::string name = parameterName(p.type);
        // Two-line names become one line, e.g. "Maximum Brake force, reduce".
        std::replace(name.begin(), name.end(), '\n', ' ');
        for (const auto& [binding, direction] :
             {std::pair{p.decrease, ", reduce"}, std::pair{p.increase, ", increase"}}) {
            // Controller and empty bindings are left out, so each parameter adds zero, one or two
            // entries.
            if (!binding.controller && !binding.isEmpty()) {
                keys.push_back({{binding.keycode, binding.alt, binding.ctrl, binding.shift},
                                binding.toString(),
                                name + direction});
            }
        }
    }
    return keys;
}

void AdjustableParameters::fireMatching(const std::function<bool(const KeyType&)>& matches) {
    if (!active_) {
        return;
    }
    for (const AdjustableParameter& p : table_) {
        // The two directions are tested separately, so a key bound to both fires a decrease and
        // then an increase.
        if (matches(p.decrease)) {
            notify(p, AdjustmentReason::Decrease);
        }
        if (matches(p.increase)) {
            notify(p, AdjustmentReason::Increase);
        }
    }
}

bool AdjustableParameters::step(KeyEventType type, AdjustmentReason reason) {
    if (active_) {
        notify(table_.at(type), reason);
    }
    return active_;
}

void AdjustableParameters::notify(const AdjustableParameter& parameter, AdjustmentReason reason) {
    for (const Callback& callback : callbacks_) {
        callback(parameter, reason);
    }
}
