/*
 * Keeps one QUndoStack per unit inside a QUndoGroup, each step a Change holding the unit's
 * settings before and after. record compares a fresh snapshot with the unit's settled one and
 * pushes a step only when they differ; steps in a row from the same spin box, generation and unit
 * merge into one. Undo and redo go through restore, which writes a snapshot into the unit and
 * calls the Restore callback under a Showing, whose end settles the unit at the restored settings.
 * The editing_ and showing_ counters stop recording while any Edit or Showing is alive.
 */
#include "settings_history.h"

#include <QUndoCommand>
#include <algorithm>

#include "editor_spin_box.h"
#include "hid_device.h"

namespace {
constexpr int kEditorChange = 1;  // QUndoCommand::id of the changes that may merge
}

class SettingsHistory::Change : public QUndoCommand {
public:
    Change(SettingsHistory& history, HidDevice& unit, SettingsSnapshot before, SettingsSnapshot after,
           const QObject* editor, int generation)
        : history_(history),
          unit_(unit),
          before_(std::move(before)),
          after_(std::move(after)),
          editor_(editor),
          generation_(generation) {}

    // An id of -1 keeps QUndoStack from trying to merge, so only steps tied to an editor ever
    // reach mergeWith.
    int id() const override { return editor_ ? kEditorChange : -1; }

    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const Change*>(other);
        // A step from a different editor, a later generation or another unit stays separate.
        if (next->editor_ != editor_ || next->generation_ != generation_ || &next->unit_ != &unit_) {
            return false;
        }
        after_ = next->after_;
        // A merge that returns to the starting settings, such as typing a digit and deleting it,
        // marks the step obsolete so the stack drops it.
        setObsolete(after_ == before_);
        return true;
    }

    void undo() override { history_.restore(unit_, after_, before_); }

    void redo() override {
        // Pushed after the edit has changed the unit already.
        if (!std::exchange(pushed_, true)) {
            return;
        }
        history_.restore(unit_, before_, after_);
    }

private:
    SettingsHistory& history_;
    HidDevice& unit_;
    SettingsSnapshot before_;
    SettingsSnapshot after_;
    const QObject* editor_;
    int generation_;
    bool pushed_ = false;
};

SettingsHistory::SettingsHistory(Restore restore) : restore_(std::move(restore)) {}

SettingsHistory::~SettingsHistory() = default;

SettingsHistory::UnitHistory& SettingsHistory::historyOf(HidDevice& unit) {
    // The map creates an empty entry the first time a unit is seen.
    UnitHistory& history = units_[&unit];
    if (!history.stack) {
        history.stack = std::make_unique<QUndoStack>();
        group_.addStack(history.stack.get());
    }
    // A unit's first settled snapshot is taken from its settings at first use.
    if (!history.settled) {
        history.settled.emplace(unit);
    }
    return history;
}

void SettingsHistory::select(HidDevice* unit) {
    group_.setActiveStack(unit ? historyOf(*unit).stack.get() : nullptr);
}

void SettingsHistory::keepOnly(const std::vector<std::shared_ptr<HidDevice>>& units) {
    std::erase_if(units_, [&units](const auto& entry) {
        return std::none_of(units.begin(), units.end(), [&entry](const std::shared_ptr<HidDevice>& unit) {
            return unit.get() == entry.first;
        });
    });
}

void SettingsHistory::record(HidDevice& unit, const QObject* editor) {
    // Inside an Edit or Showing nothing is recorded; the outermost Edit records once when it ends.
    if (editing_ > 0 || showing_ > 0) {
        return;
    }
    UnitHistory& history = historyOf(unit);
    SettingsSnapshot now(unit);
    // A handler that fired without changing any setting leaves no step.
    if (now == *history.settled) {
        return;
    }
    // Only an EditorSpinBox yields a mergeable step; any other editor becomes nullptr and a step
    // of its own.
    const auto* box = qobject_cast<const EditorSpinBox*>(editor);
    // The old settled snapshot becomes the step's before, and the current settings become the new
    // settled one.
    auto* change = new Change(*this, unit, std::exchange(*history.settled, now), now, box, generation_);
    history.stack->push(change);
}

void SettingsHistory::settle(HidDevice& unit) {
    // Settling is skipped during an Edit, so its closing record still compares against the
    // settings from before it began.
    if (editing_ == 0) {
        historyOf(unit).settled.emplace(unit);
    }
}

void SettingsHistory::restore(HidDevice& unit, const SettingsSnapshot& from, const SettingsSnapshot& to) {
    to.restoreInto(unit);
    std::array<bool, 3> changed{};
    for (int pedal = 0; pedal < 3; ++pedal) {
        changed[static_cast<size_t>(pedal)] = !from.same(to, pedal);
    }
    // Filling the editors inside the callback records nothing, and when the Showing ends the
    // restored settings become the settled ones.
    const Showing showing(*this, &unit);
    restore_(unit, changed);
}

SettingsHistory::Edit::Edit(SettingsHistory& history, HidDevice* unit) : history_(history), unit_(unit) {
    ++history_.editing_;
}

SettingsHistory::Edit::~Edit() {
    // Only the outermost Edit records, with a nullptr editor so that its changes form one step
    // that never merges.
    if (--history_.editing_ == 0 && unit_) {
        history_.record(*unit_, nullptr);
    }
}

SettingsHistory::Showing::Showing(SettingsHistory& history, HidDevice* unit)
    : history_(history), unit_(unit) {
    ++history_.showing_;
}

SettingsHistory::Showing::~Showing() {
    // Only the outermost Showing settles the unit.
    if (--history_.showing_ == 0 && unit_) {
        history_.settle(*unit_);
    }
}
