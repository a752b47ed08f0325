/*
 * Carries out the unit requests by opening the units through a UnitSession of its own. units() and
 * unit() open the units and put each one in justOpened_, so the first readSettings on it uses the
 * settings received while opening instead of asking again; an apply, or that first read, drops the
 * mark. release() closes the units and sets released_, after which the session's afterPass hook
 * reports a unit that has identified itself to the arrived callback. unit() clears released_, so
 * any lookup ends arrival reports.
 */
#include "direct_unit_link.h"

#include <QTimer>
#include <algorithm>

#include "command_line.h"
#include "global.h"

DirectUnitLink::DirectUnitLink(HidBackend& backend, MessageSink& messages)
    : session_(backend, messages), messages_(messages) {
    // Checked after each session pass; reportArrivals does nothing unless the units were released
    // and a listener is set.
    session_.afterPass = [this] { reportArrivals(); };
}

std::vector<FirmwareIdentity> DirectUnitLink::units() {
    std::vector<FirmwareIdentity> found;
    for (const auto& unit : session_.openUnits()) {
        justOpened_.insert(unit.get());
        found.push_back({unit->serialNumber, unit->buildNumber, unit->buildDate});
    }
    return found;
}

std::shared_ptr<HidDevice> DirectUnitLink::unit(uint32_t serial) {
    released_ = false;
    // A unit counts only once its identity and complete settings are in and it has no error, so
    // one still opening or one that failed is passed over.
    const auto matches = [serial](const auto& unit) {
        return unit->serialNumber == serial && unit->identityReceived && settingsComplete(*unit) &&
               !unit->hasError;
    };
    // Units already open are searched first, so a usable one is not opened again.
    auto open = std::find_if(Global::deviceList.begin(), Global::deviceList.end(), matches);
    if (open != Global::deviceList.end()) {
        return *open;
    }
    // Nothing usable is open: the units are opened, and every one is marked, since its settings
    // came with the opening.
    const HidDevice::List units = session_.openUnits();
    for (const auto& opened : units) {
        justOpened_.insert(opened.get());
    }
    const auto found = std::find_if(units.begin(), units.end(), matches);
    return found != units.end() ? *found : nullptr;
}

bool DirectUnitLink::readSettings(uint32_t serial, UnitSettings& settings) {
    const auto found = unit(serial);
    if (!found) {
        messages_.showMessage("The unit " + serialText(serial) + " is gone.");
        return false;
    }
    // erase returns 1 when the unit was marked, and its settings from the opening are used once;
    // an unmarked unit is asked again, and no answer ends the read.
    if (!justOpened_.erase(found.get()) && !session_.readSettings(*found)) {
        messages_.showMessage("The unit " + serialText(serial) + " did not send its settings.");
        return false;
    }
    settings = settingsOf(*found);
    return true;
}

bool DirectUnitLink::applySettings(uint32_t serial, const UnitSettings& settings, bool store) {
    const auto found = unit(serial);
    if (!found) {
        messages_.showMessage("The unit " + serialText(serial) + " is gone.");
        return false;
    }
    // The mark is dropped so that a read after this apply asks the unit again instead of using the
    // settings from the opening.
    justOpened_.erase(found.get());
    if (!session_.applySettings(*found, settings, store)) {
        messages_.showMessage("The unit " + serialText(serial) + " did not confirm the settings.");
        return false;
    }
    return true;
}

bool DirectUnitLink::applySettingsFile(uint32_t serial, const QString& path, const LoadSelection& only,
                                       bool store) {
    // The unit's current settings are read first and the file is loaded over them; the && stops at
    // the first step that fails, each of which tells its own reason.
    UnitSettings settings{Channel(0), Channel(1), Channel(2)};
    return readSettings(serial, settings) && loadSettingsFile(path, settings, only, messages_) &&
           applySettings(serial, settings, store);
}

void DirectUnitLink::release() {
    session_.closeUnits();
    justOpened_.clear();
    released_ = true;
}

void DirectUnitLink::setUnitArrived(std::function<void(uint32_t)> arrived) {
    arrived_ = std::move(arrived);
}

void DirectUnitLink::reportArrivals() {
    // While released, any unit open is one that was plugged in since; it is told once it has
    // said who it is, and outside the pump pass, since the listener will ask it things.
    if (!released_ || !arrived_) {
        return;
    }
    // The first usable unit in the list is the one reported.
    for (const auto& unit : Global::deviceList) {
        if (unit->identityReceived && settingsComplete(*unit) && !unit->hasError) {
            released_ = false;
            QTimer::singleShot(0, [this, serial = unit->serialNumber] { arrived_(serial); });
            return;
        }
    }
}
