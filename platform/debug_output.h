#pragma once

#include <functional>
#include <string>

// The debugger's output channel: diagnostic lines nobody sees unless they ask for them.
// They reach stderr when TUNEWELL_DEBUG_OUTPUT is set, or a sink installed by a test.
namespace DebugOutput {
void write(const std::string& line);
void setSink(std::function<void(const std::string&)> sink);  // empty restores the default
}  // namespace DebugOutput
