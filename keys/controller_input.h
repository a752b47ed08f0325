#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "controller_backend.h"

// Game-controller buttons as hotkeys, on the window thread. Each open controller is read when
// its descriptor becomes readable, and hot-plug is followed the same way: nothing runs while no
// button moves. A newly pressed button calls every callback, in registration order.
class ControllerInput : public QObject, private ControllerBackend::Observer {
    Q_OBJECT

public:
    using Callback = std::function<void(uint32_t devPvid, uint32_t button)>;

    explicit ControllerInput(std::shared_ptr<ControllerBackend> backend, QObject* parent = nullptr);
    ~ControllerInput() override;

    // Callbacks are never removed.
    void addCallback(Callback callback);
    // Opens the controllers present and follows arrivals and removals from then on.
    void start();

    ControllerBackend& backend() { return *backend_; }

private:
    void controllerOpened(int descriptor) override;
    void controllerClosing(int descriptor) override;
    void controllerButtonPressed(uint32_t devPvid, uint32_t button) override;

    std::shared_ptr<ControllerBackend> backend_;
    std::vector<Callback> callbacks_;
    std::unordered_map<int, QSocketNotifier*> readers_;  // by descriptor
    QSocketNotifier* hotplug_ = nullptr;
};
