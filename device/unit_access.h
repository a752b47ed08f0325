#pragma once

#include <string>
#include <vector>

#include "hid_device.h"

// The command from the README that installs the udev rule, and the package that carries it.
inline constexpr char kUdevRuleInstallCommand[] =
    "sudo install -m 644 packaging/70-quorvane-korvix.rules /lib/udev/rules.d/ && "
    "sudo udevadm control --reload && sudo udevadm trigger";
inline constexpr char kUdevRulePackage[] = "quorvane-tunewell";

// True when the user's account may not open the node: the udev rule is missing.
bool permissionRefused(const UnitOpenFailure& failure);

// What the user can do about a unit that was refused: the node, the cause, the command that
// installs the rule and the replug, one sentence a line. Empty for other failures.
std::vector<std::string> permissionProblemLines(const UnitOpenFailure& failure);

// The diagnostic line for any failure; for a refused node, the lines above on one line.
// "Cannot open the unit at /dev/hidraw3: Device or resource busy (EBUSY)"
std::string openFailureDebugLine(const UnitOpenFailure& failure);
