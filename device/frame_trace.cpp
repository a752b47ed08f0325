/*
 * Writes a text trace of the frames that simulated units exchange, one line per frame, to the file
 * named by an environment variable. fromEnvironment hands every caller the same FrameTrace while
 * any holder keeps it alive. record builds the hex text outside the lock and writes under it, so
 * lines from different threads do not interleave.
 */
#include "frame_trace.h"

#include <chrono>
#include <cstdlib>

std::shared_ptr<FrameTrace> FrameTrace::fromEnvironment() {
    // Held weakly: once the last holder lets go the file closes, and a later call opens it again
    // in append mode.
    static std::weak_ptr<FrameTrace> shared;
    static std::mutex mutex;
    const char* path = std::getenv("TUNEWELL_SIMULATE_TRACE");
    if (!path || !*path) {
        return nullptr;
    }
    std::lock_guard lock(mutex);
    auto trace = shared.lock();
    if (!trace) {
        trace = std::make_shared<FrameTrace>(path);
        shared = trace;
    }
    return trace;
}

FrameTrace::FrameTrace(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

FrameTrace::~FrameTrace() {
    if (file_) {
        std::fclose(file_);
    }
}

void FrameTrace::record(const std::string& unit, const char* direction, std::span<const uint8_t> bytes) {
    if (!file_) {
        return;
    }
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::string hex;
    hex.reserve(bytes.size() * 3);
    static constexpr char digits[] = "0123456789abcdef";
    for (uint8_t b : bytes) {
        if (!hex.empty()) {
            hex += ' ';
        }
        hex += digits[b >> 4];
        hex += digits[b & 0xF];
    }
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "%lld.%06lld %s %s %s\n", static_cast<long long>(now / 1000000),
                 static_cast<long long>(now % 1000000), unit.c_str(), direction, hex.c_str());
    std::fflush(file_);
}
