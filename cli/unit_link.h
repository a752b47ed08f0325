#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "load_selection.h"
#include "report_codec.h"
#include "settings_file.h"
#include "unit_session.h"

// What tunewell asks of the units, wherever they are held: opened here directly, or, while the
// window runs, through the window, which then shows the change in its editors.
class UnitLink {
public:
    virtual ~UnitLink() = default;

    // The units there are, each as it identified itself.
    virtual std::vector<FirmwareIdentity> units() = 0;
    // The unit's current settings; false when it did not answer (the reason was told).
    virtual bool readSettings(uint32_t serial, UnitSettings& settings) = 0;
    // Loads the choices `only` takes from the settings file over the unit's settings, as "Load
    // settings from file" does, sends them and, with `store`, keeps them in the unit; false (the
    // reason told) when the file was refused or the unit did not answer.
    virtual bool applySettingsFile(uint32_t serial, const QString& path, const LoadSelection& only,
                                   bool store) = 0;
    // Applies the profile of the run with process id `run` as applySettingsFile does without
    // storing it. The holder of the units that sees a unit come back applies it again; here that
    // is run, told by setUnitArrived().
    virtual bool applyProfile(uint32_t serial, const QString& path, const LoadSelection& only, qint64 run) {
        (void)run;
        return applySettingsFile(serial, path, only, false);
    }
    // Puts the settings file back whole at the end of that run; it ends that run's profile only.
    virtual bool restoreSettings(uint32_t serial, const QString& path, qint64 run) {
        (void)run;
        return applySettingsFile(serial, path, LoadSelection{}, false);
    }
    // The units found at the last search that could not be opened, and why.
    virtual std::vector<UnitOpenFailure> openFailures() const = 0;
    // Nothing more is asked for a while (run's command is running): units may be let go.
    virtual void release() = 0;
    // Told with a unit's serial number when a unit is plugged in while nothing is asked.
    virtual void setUnitArrived(std::function<void(uint32_t serial)> arrived) = 0;
};

// Loads the settings file's choices `only` takes over `settings`, with the window's load and its
// messages; nothing is sent. False when the file was refused. `clamped`, when given, gets the
// values out of range that the load changed.
bool loadSettingsFile(const QString& path, UnitSettings& settings, const LoadSelection& only,
                      MessageSink& messages, std::vector<ClampedValue>* clamped = nullptr);
