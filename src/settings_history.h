#pragma once

#include <QUndoGroup>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "unit_settings.h"

class HidDevice;

// Every unit's settings as the window changed them, one undo stack per unit. An edit only says
// which unit it changed and from where; the step holds the unit's settings before and after.
class SettingsHistory {
public:
    // Shows settings just put back into the unit and sends the `changed` pedals to it; what it
    // does is no step of its own.
    using Restore = std::function<void(HidDevice& unit, const std::array<bool, 3>& changed)>;

    explicit SettingsHistory(Restore restore);
    ~SettingsHistory();

    // Qt's own switch between the stacks: the undo and redo actions follow the selected unit.
    QUndoGroup& group() { return group_; }
    // The unit undo works on; nullptr for none.
    void select(HidDevice* unit);
    // Drops the stacks of units no longer connected.
    void keepOnly(const std::vector<std::shared_ptr<HidDevice>>& units);

    // The unit's settings changed from the window. Changes from the same editor in a row are one
    // step, as typing a number or holding an arrow is; `editor` nullptr is a step of its own.
    void record(HidDevice& unit, const QObject* editor);
    // The next change starts a step of its own, even from the same editor.
    void separate() { ++generation_; }

    // Everything changed while it lives is one step, recorded when it ends.
    class Edit {
    public:
        Edit(SettingsHistory& history, HidDevice* unit);
        ~Edit();
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;

    private:
        SettingsHistory& history_;
        HidDevice* unit_;
    };
    // Settings shown in the editors while it lives are no edit (filling them fires their
    // handlers); when it ends they are where the unit's next step starts.
    class Showing {
    public:
        Showing(SettingsHistory& history, HidDevice* unit);
        ~Showing();
        Showing(const Showing&) = delete;
        Showing& operator=(const Showing&) = delete;

    private:
        SettingsHistory& history_;
        HidDevice* unit_;
    };

private:
    class Change;
    struct UnitHistory {
        std::unique_ptr<QUndoStack> stack;
        std::optional<SettingsSnapshot> settled;  // where the next step starts
    };
    UnitHistory& historyOf(HidDevice& unit);
    void settle(HidDevice& unit);
    void restore(HidDevice& unit, const SettingsSnapshot& from, const SettingsSnapshot& to);

    Restore restore_;
    QUndoGroup group_;
    std::unordered_map<const HidDevice*, UnitHistory> units_;
    int editing_ = 0;
    int showing_ = 0;
    int generation_ = 0;
};
