/*
 * Turns a failed attempt to open a unit's node into text: advice lines for a user when the error
 * is EACCES or EPERM, and a one-line diagnostic for any error.
 */
#include "unit_access.h"

#include <cerrno>
#include <cstring>

namespace {

std::string errorText(int error) {
    // These glibc functions return null for numbers they do not know; then the text is "Unknown
    // error" with the number, and no name follows.
    const char* description = ::strerrordesc_np(error);
    const char* name = ::strerrorname_np(error);
    std::string text = description ? description : "Unknown error " + std::to_string(error);
    if (name) {
        text += std::string(" (") + name + ")";
    }
    return text;
}

}  // namespace

bool permissionRefused(const UnitOpenFailure& failure) {
    return failure.error == EACCES || failure.error == EPERM;
}

std::vector<std::string> permissionProblemLines(const UnitOpenFailure& failure) {
    if (!permissionRefused(failure)) {
        return {};
    }
    return {"The Korvix unit at " + failure.path + " cannot be opened: permission denied.",
            std::string("Install the udev rule once: install the Debian package ") + kUdevRulePackage +
                ", or run in the source folder:",
            kUdevRuleInstallCommand, "Then unplug the unit and plug it in again."};
}

std::string openFailureDebugLine(const UnitOpenFailure& failure) {
    std::string line = "Cannot open the unit at " + failure.path + ": " + errorText(failure.error);
    const auto advice = permissionProblemLines(failure);
    // Starts at 1 because the first advice line repeats the path the head already gives; the
    // second joins with a full stop.
    for (size_t i = 1; i < advice.size(); ++i) {
        line += (i == 1 ? ". " : " ") + advice[i];
    }
    return line;
}
