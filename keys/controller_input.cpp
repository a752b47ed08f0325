#include "controller_input.h"

ControllerInput::ControllerInput(std::shared_ptr<ControllerBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {
    backend_->addObserver(this);
}

ControllerInput::~ControllerInput() {
    backend_->removeObserver(this);
}

void ControllerInput::addCallback(Callback callback) {
    callbacks_.push_back(std::move(callback));
}

void ControllerInput::start() {
    if (!hotplug_ && backend_->hotplugDescriptor() >= 0) {
        hotplug_ = new QSocketNotifier(backend_->hotplugDescriptor(), QSocketNotifier::Read, this);
        connect(hotplug_, &QSocketNotifier::activated, this, [this] { backend_->processHotplug(); });
    }
    backend_->findDevices();
}

void ControllerInput::controllerOpened(int descriptor) {
    auto* reader = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
    connect(reader, &QSocketNotifier::activated, this,
            [this, descriptor] { backend_->readController(descriptor); });
    readers_[descriptor] = reader;
}

void ControllerInput::controllerClosing(int descriptor) {
    const auto reader = readers_.find(descriptor);
    if (reader == readers_.end()) {
        return;
    }
    // Off the event loop before the descriptor closes; deleted later, since this may run inside
    // its own activation.
    reader->second->setEnabled(false);
    reader->second->deleteLater();
    readers_.erase(reader);
}

void ControllerInput::controllerButtonPressed(uint32_t devPvid, uint32_t button) {
    // By index: a callback may register another, which then hears the next press.
    for (size_t i = 0; i < callbacks_.size(); ++i) {
        callbacks_[i](devPvid, button);
    }
}
