#pragma once

#include <QString>
#include <optional>

#include "private_folder.h"

// quorvane-tunewell in the XDG base folder named by `variable`, or in `fallback` under the home
// folder when the variable is unset or not absolute.
QString xdgFolder(const char* variable, const char* fallback);

// The folder as a private folder of this user's, made (with its parents) when missing; nullopt,
// with the reason, when it is someone else's or open to others.
std::optional<PrivateFolder> openPrivateFolder(const QString& path, QString& error);
