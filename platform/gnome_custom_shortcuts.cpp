#include "gnome_custom_shortcuts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

#include "x11_key_observer.h"

namespace {

const QString kSchema = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kPathPrefix =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");
// Ours among the user's, so that registering again replaces them and nothing else.
const QString kOwnName = QStringLiteral("quorvane-tunewell-");

// What gsettings printed, or nullopt with the reason.
std::optional<QString> gsettings(const QStringList& arguments, std::string& problem) {
    QProcess process;
    process.start(QStringLiteral("gsettings"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        problem = "gsettings " + arguments.join(QLatin1Char(' ')).toStdString() + ": " +
                  (process.error() == QProcess::FailedToStart
                       ? std::string("gsettings is not installed")
                       : QString::fromLocal8Bit(process.readAllStandardError()).trimmed().toStdString());
        return std::nullopt;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A text as a GVariant string literal.
QString quoted(const std::string& text) {
    QString escaped = QString::fromStdString(text);
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

}  // namespace

bool GnomeCustomShortcuts::available() {
    std::string problem;
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
               .split(QLatin1Char(':'))
               .contains(QStringLiteral("GNOME")) &&
           gsettings({QStringLiteral("list-keys"), kSchema}, problem)
               .value_or(QString())
               .contains(QStringLiteral("custom-keybindings"));
}

std::string GnomeCustomShortcuts::acceleratorOf(const KeyRelease& key) {
    const std::string name = keysymName(key.virtualKey);
    if (name.empty()) {
        return {};
    }
    return std::string(key.ctrl ? "<Control>" : "") + (key.alt ? "<Alt>" : "") +
           (key.shift ? "<Shift>" : "") + name;
}

bool GnomeCustomShortcuts::replace(const std::vector<DesktopShortcut>& shortcuts, std::string& problem) {
    const auto listed =
        gsettings({QStringLiteral("get"), kSchema, QStringLiteral("custom-keybindings")}, problem);
    if (!listed) {
        return false;
    }
    QStringList paths;
    static const QRegularExpression path(QStringLiteral("'([^']*)'"));
    for (const QRegularExpressionMatch& m : path.globalMatch(*listed)) {
        if (!m.captured(1).startsWith(kPathPrefix + kOwnName)) {
            paths << QLatin1Char('\'') + m.captured(1) + QLatin1Char('\'');
        }
    }
    for (size_t i = 0; i < shortcuts.size(); ++i) {
        const QString own = kPathPrefix + kOwnName + QString::number(i) + QLatin1Char('/');
        const QString schema = kSchema + QStringLiteral(".custom-keybinding:") + own;
        const DesktopShortcut& s = shortcuts[i];
        for (const auto& [key, value] :
             {std::pair(QStringLiteral("name"), s.name), std::pair(QStringLiteral("command"), s.command),
              std::pair(QStringLiteral("binding"), acceleratorOf(s.key))}) {
            if (!gsettings({QStringLiteral("set"), schema, key, quoted(value)}, problem)) {
                return false;
            }
        }
        paths << QLatin1Char('\'') + own + QLatin1Char('\'');
    }
    const QString list = paths.isEmpty()
                             ? QStringLiteral("@as []")
                             : QLatin1Char('[') + paths.join(QStringLiteral(", ")) + QLatin1Char(']');
    return gsettings({QStringLiteral("set"), kSchema, QStringLiteral("custom-keybindings"), list}, problem)
        .has_value();
}
