#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <span>
#include <string>

// Appends one line per frame a simulated unit receives or sends: time, unit, direction, bytes.
class FrameTrace {
public:
    // The trace named by TUNEWELL_SIMULATE_TRACE, shared by all units; nullptr when unset.
    static std::shared_ptr<FrameTrace> fromEnvironment();

    explicit FrameTrace(const std::string& path);
    ~FrameTrace();

    void record(const std::string& unit, const char* direction, std::span<const uint8_t> bytes);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};
