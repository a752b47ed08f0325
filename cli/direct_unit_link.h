#pragma once

#include <set>

#include "unit_link.h"

// Opens the units itself, as the window does when nobody else holds them.
class DirectUnitLink : public UnitLink {
public:
    DirectUnitLink(HidBackend& backend, MessageSink& messages);

    std::vector<FirmwareIdentity> units() override;
    bool readSettings(uint32_t serial, UnitSettings& settings) override;
    bool applySettingsFile(uint32_t serial, const QString& path, const LoadSelection& only,
                           bool store) override;
    void release() override;
    void setUnitArrived(std::function<void(uint32_t serial)> arrived) override;
    std::vector<UnitOpenFailure> openFailures() const override { return session_.openFailures(); }

    UnitSession& session() { return session_; }
    // The open unit with this serial number, opening the units when none is open.
    std::shared_ptr<HidDevice> unit(uint32_t serial);

private:
    bool applySettings(uint32_t serial, const UnitSettings& settings, bool store);
    void reportArrivals();

    UnitSession session_;
    MessageSink& messages_;
    bool released_ = false;
    // Units opened by this request, whose settings have just arrived and need not be asked again.
    std::set<const HidDevice*> justOpened_;
    std::function<void(uint32_t)> arrived_;
};
