#pragma once

#include <QObject>
#include <map>
#include <memory>

#include "hid_device.h"
#include "load_selection.h"
#include "remote_server.h"

class MainForm;

// The window's answers on its local socket: it raises itself, lists its units, and saves and
// loads settings through its own file commands, and steps a parameter as its hotkey does, so what
// comes from outside shows in its editors and on the overlay as if the user had done it.
class WindowRemote : public RemoteHandler {
public:
    explicit WindowRemote(MainForm& window);

    RemoteAnswer activate(const LaunchActivation& launch) override;
    RemoteAnswer list() override;
    RemoteAnswer get(const QString& serial) override;
    RemoteAnswer apply(const ApplyRequest& request) override;
    RemoteAnswer step(const StepRequest& request) override;

private:
    // A profile applied "until restored", kept for its unit's serial number with the run it is
    // for; runs nest, and the latest one still going is the one applied again.
    struct KeptProfile {
        qint64 run = 0;
        QByteArray settings;
        LoadSelection selection;
    };

    // What an apply to the unit ends of the profiles kept for it.
    void endKeptProfiles(uint32_t serialNumber, const ApplyRequest& request);

    RemoteAnswer load(const std::shared_ptr<HidDevice>& unit, const QByteArray& settings,
                      const LoadSelection& selection);
    // A unit that came back has forgotten the profile it had: it gets it again.
    void applyKeptProfile(uint32_t serialNumber);

    MainForm& window_;
    std::map<uint32_t, std::vector<KeptProfile>> keptProfiles_;
    // Receives the window's word that a unit's settings arrived, later, out of the pump's pass;
    // going with this object, it takes along what was still to be delivered.
    QObject arrivals_;
};
