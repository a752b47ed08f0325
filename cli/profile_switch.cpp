#include "profile_switch.h"

#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "settings_file.h"

ProfileSwitch::ProfileSwitch(CommandEnvironment& environment, uint32_t serial, std::string profile,
                             const char* actor)
    : environment_(environment),
      serial_(serial),
      profile_(std::move(profile)),
      actor_(actor),
      registry_(environment.context.runDirectory, serial) {}

bool ProfileSwitch::begin(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (!registry_.lock(std::max(left, std::chrono::milliseconds(0)))) {
        if (registry_.lockHeld()) {
            note("Another tunewell run on this unit did not let go of its state in time.");
        } else if (!environment_.context.runDirectory.isEmpty()) {
            // Without a private runtime folder there is no folder to name; that was said already.
            note("The unit's settings cannot be kept in " + directory() + ".");
        }
        return false;
    }
    if (registry_.liveRuns().empty() && !keepSettingsFound()) {
        registry_.unlock();
        return false;
    }
    registry_.addRun(getpid());
    // Registered even when the profile did not go out: a window that answers late may still
    // apply it, and the restore puts back what was found either way.
    if (applyProfile()) {
        log("applied " + profile_ + " to unit " + serialText(serial_));
    } else {
        note("The profile was not applied; the command runs with the unit's settings as they are.");
    }
    registry_.unlock();
    return true;
}

bool ProfileSwitch::applyProfile() {
    return environment_.link().applyProfile(serial_, QFile::decodeName(QByteArray::fromStdString(profile_)),
                                            environment_.line.only, getpid());
}

bool ProfileSwitch::end() {
    if (!registry_.lock(kRestoreLockBound)) {
        note(
            "The unit's settings were not restored: another tunewell run on this unit did not let go of "
            "its state. The next run puts them back.");
        return false;
    }
    registry_.removeRun(getpid());
    // The last run's restore ends every profile kept for the unit, a killed run's too; a
    // run nested in another's command ends its own only.
    const qint64 run = registry_.liveRuns().empty() ? 0 : getpid();
    // A window closed while the command ran leaves the unit to be put back from here.
    environment_.windowClosed();
    const QString kept = registry_.openOriginalSettings();
    const auto restore = [this, &kept, run] {
        return !kept.isEmpty() && environment_.link().restoreSettings(serial_, kept, run);
    };
    const bool restored = restore() || (environment_.windowClosed() && restore());
    if (restored) {
        log("put back the settings of unit " + serialText(serial_));
    } else {
        note("The unit's settings could not be restored; the next run puts them back.");
    }
    // Kept when not restored: the next run finds them as a killed run's.
    if (registry_.liveRuns().empty() && restored) {
        registry_.clear();
    }
    registry_.unlock();
    return restored;
}

bool ProfileSwitch::putBackAfterKilledRun() {
    if (!registry_.lock(kRestoreLockBound)) {
        return false;
    }
    std::optional<bool> restored;
    if (registry_.liveRuns().empty() && registry_.hasOriginalSettings()) {
        restored = restoreKilledRunsSettings();
        // Refused settings are no use to anyone later either.
        if (restored.value_or(true)) {
            registry_.clear();
        }
    }
    registry_.unlock();
    return restored.value_or(false);
}

std::optional<bool> ProfileSwitch::restoreKilledRunsSettings() {
    // Read only as a plain file of the state folder: a symlink there is not followed.
    const QString kept = registry_.openOriginalSettings();
    UnitSettings checked{Channel(0), Channel(1), Channel(2)};
    if (kept.isEmpty() ||
        !environment_.loadSettingsFile(QFile::encodeName(kept).toStdString(), checked, LoadSelection{})) {
        note("The settings a killed run kept in " + keptName() +
             " were refused; the unit's settings as they are now are kept instead.");
        return std::nullopt;
    }
    note(
        "A run on this unit ended without putting back the settings it found (it was killed); "
        "they are put back first.");
    const bool restored = environment_.link().restoreSettings(serial_, kept, 0);
    if (restored) {
        log("put back the settings of unit " + serialText(serial_) + " that a killed run found");
    }
    return restored;
}

// The first run keeps the unit's settings. Kept settings with no run alive are what a run
// that was killed found: they go back to the unit first, and stay what is restored.
bool ProfileSwitch::keepSettingsFound() {
    if (registry_.hasOriginalSettings()) {
        if (const auto restored = restoreKilledRunsSettings()) {
            return *restored;
        }
    }
    UnitSettings found{Channel(0), Channel(1), Channel(2)};
    if (!environment_.link().readSettings(serial_, found)) {
        return false;
    }
    if (!registry_.keepOriginalSettings(korvixSettingsBytes(found[kClutch], found[kBrake], found[kThrottle]))) {
        note(keptName() + " could not be written: " + std::strerror(errno) + ".");
        return false;
    }
    return true;
}

std::string ProfileSwitch::keptName() const {
    return QFile::encodeName(registry_.originalSettingsPath()).toStdString();
}

std::string ProfileSwitch::directory() const {
    return QFile::encodeName(environment_.context.runDirectory).toStdString();
}

void ProfileSwitch::note(const std::string& text) {
    environment_.messages.note(text);
}

void ProfileSwitch::log(const std::string& text) {
    environment_.actionLog.write(actor_, text);
}
