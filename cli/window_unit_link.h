#pragma once

#include <functional>
#include <memory>

#include "remote_client.h"
#include "unit_link.h"

// Asks the window over its local socket while it runs: it holds the units, and what tunewell
// changes goes through its own load, so its editors and overlay show it.
class WindowUnitLink : public UnitLink {
public:
    WindowUnitLink(const QString& socketPath, MessageSink& messages);
    // Inside the window itself: its handler answers each request directly.
    WindowUnitLink(RemoteHandler& window, MessageSink& messages);

    // True when a window answers on the socket; an empty path never connects.
    bool connect();

    std::vector<FirmwareIdentity> units() override;
    bool readSettings(uint32_t serial, UnitSettings& settings) override;
    bool applySettingsFile(uint32_t serial, const QString& path, const LoadSelection& only,
                           bool store) override;
    // The window keeps the profile and applies it again itself when the unit comes back, until
    // the next settings applied to that unit (run's restore) end it.
    bool applyProfile(uint32_t serial, const QString& path, const LoadSelection& only, qint64 run) override;
    bool restoreSettings(uint32_t serial, const QString& path, qint64 run) override;
    // One step of an adjustable parameter, as its hotkey makes it; false once the refusal was told.
    bool step(const QString& parameter, bool up);
    std::vector<UnitOpenFailure> openFailures() const override { return unopened_; }
    // The window keeps the units and sees them come back itself; the connection is let go, as
    // the window drops one that waits long, and made anew by the next request.
    void release() override;
    void setUnitArrived(std::function<void(uint32_t serial)>) override {}

    // False once the window stopped answering on the connection: it was closed, or did not
    // answer in time.
    bool answering() const { return client_ && client_->connected(); }
    // The last request was refused or not answered, and why was told (a busy window's refusal).
    bool lastRequestFailed() const { return lastRequestFailed_; }

    // Every answer is waited for until then at most (run's game must not wait for a window that
    // does not answer); nullopt: the usual bound for each.
    void setDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }

private:
    bool apply(const QString& path, ApplyRequest request, const LoadSelection& only);
    // The answer, or nullopt once its error was told.
    std::optional<RemoteAnswer> ask(const QJsonObject& request);

    // A connection to the window; nullptr when none answers.
    const std::function<std::unique_ptr<RemoteCaller>()> open_;
    MessageSink& messages_;
    std::unique_ptr<RemoteCaller> client_;
    bool released_ = false;
    bool lastRequestFailed_ = false;
    std::vector<UnitOpenFailure> unopened_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};
