#pragma once

#include <chrono>
#include <span>

inline constexpr int kWaitTimedOut = -1;
inline constexpr int kWaitFailed = -2;

// Waits until one of the descriptors is readable (or hung up) and returns the lowest such index,
// so earlier descriptors win when several are ready; kWaitTimedOut or kWaitFailed otherwise.
int waitForAny(std::span<const int> descriptors, std::chrono::milliseconds timeout);
