/*
 * Routes diagnostic lines to an installed sink, or else to stderr when TUNEWELL_DEBUG_OUTPUT is
 * set.
 */
#include "debug_output.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> s;
    return s;
}
}  // namespace

void DebugOutput::write(const std::string& line) {
    if (sink()) {
        sink()(line);
        return;
    }
    // Read once, at the first write without a sink; later changes to the variable are ignored.
    static const bool enabled = std::getenv("TUNEWELL_DEBUG_OUTPUT") != nullptr;
    if (enabled) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

void DebugOutput::setSink(std::function<void(const std::string&)> s) {
    sink() = std::move(s);
}
