#pragma once

#include <chrono>
#include <functional>
#include <thread>

// Polls a condition until it holds or the bound passes; tests assert on the result so a
// missed condition fails with a message instead of hanging.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
