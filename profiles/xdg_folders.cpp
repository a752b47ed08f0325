/*
 * Builds per-user folder paths from XDG variables and opens them as private folders.
 */
#include "xdg_folders.h"

#include <QDir>
#include <QFileInfo>

QString xdgFolder(const char* variable, const char* fallback) {
    QString base = qEnvironmentVariable(variable);
    if (!QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
    }
    return base + QStringLiteral("/quorvane-tunewell");
}

std::optional<PrivateFolder> openPrivateFolder(const QString& path, QString& error) {
    // Only the parent is made here; the folder itself is left to PrivateFolder::open, which makes
    // it when missing.
    QDir().mkpath(QFileInfo(path).path());
    return PrivateFolder::open(path, PrivateFolder::Missing::Make, error);
}
