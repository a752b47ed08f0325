#pragma once

#include <gtest/gtest.h>

#include "hid_device.h"
#include "hid_environment.h"
#include "wait_until.h"

// Simulated units on a simulated backend, with the process-wide stop flag cleared for the test
// and every opened unit shut down afterwards.
class SimulatedRig : public ::testing::Test {
protected:
    void SetUp() override { HidDevice::clearStopSignal(); }
    void TearDown() override {
        HidDevice::stopAllThreads();
        devices.clear();
        HidDevice::clearStopSignal();
    }

    std::shared_ptr<SimulatedUnit> plug(int valuesPerSecond = 0) {
        return environment.plugSimulatedUnit(valuesPerSecond);
    }

    std::shared_ptr<HidDevice> open() {
        auto device = HidDevice::openNewUnit(*environment.backend, devices);
        if (device) {
            devices.push_back(device);
        }
        return device;
    }

    // Drains the receive queue until `count` payloads have arrived or the bound passes.
    std::vector<Payload> receive(HidDevice& device, size_t count,
                                 std::chrono::milliseconds bound = std::chrono::seconds(5)) {
        std::vector<Payload> got;
        waitUntil(
            [&] {
                std::optional<Payload> p;
                while (got.size() < count && device.takeReceived(p)) {
                    got.push_back(*p);
                }
                return got.size() >= count;
            },
            bound);
        return got;
    }

    HidEnvironment environment = HidEnvironment::simulated(0, 0);
    HidDevice::List devices;
};
