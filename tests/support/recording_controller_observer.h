#pragma once

#include <cstdint>
#include <vector>

#include "controller_backend.h"

// Records what a controller backend tells: the descriptors open now and every press.
class RecordingControllerObserver : public ControllerBackend::Observer {
public:
    struct Press {
        uint32_t devPvid, button;
        bool operator==(const Press&) const = default;
    };

    void controllerOpened(int descriptor) override { open.push_back(descriptor); }
    void controllerClosing(int descriptor) override { std::erase(open, descriptor); }
    void controllerButtonPressed(uint32_t devPvid, uint32_t button) override {
        presses.push_back({devPvid, button});
    }

    std::vector<int> open;
    std::vector<Press> presses;
};
