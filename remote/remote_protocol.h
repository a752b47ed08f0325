#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "private_folder.h"

// The window's local socket, spoken by a second copy of the window and by tunewell.
//
// Each message is a frame: a 4-byte big-endian length, then that many bytes of one JSON object
// in UTF-8. A request names its protocol version and what it asks for:
//   {"version": 1, "request": "list"}
// and the answer says whether it was done, with the error text when not:
//   {"version": 1, "ok": true, "units": [...]}
//   {"version": 1, "ok": false, "error": "No unit with serial number 01A3. Units: 01A2"}
// A connection may carry any number of requests, each answered in turn.
namespace RemoteProtocol {

inline constexpr int kVersion = 1;
// A settings file is at most 1 MiB, and base64 makes it a third larger.
inline constexpr quint32 kMaxFrameSize = 2 * 1024 * 1024;

// The window's socket, quorvane-tunewell.socket, and the lock that says which copy owns it, in
// the user's private runtime folder (PrivateFolder::runtime()), reached through the folder as it
// was checked: valid while `runtime` lives.
QString socketPath(const PrivateFolder& runtime);
QString lockPath(const PrivateFolder& runtime);

inline constexpr char kActivate[] = "activate";
inline constexpr char kList[] = "list";
inline constexpr char kGet[] = "get";
inline constexpr char kApply[] = "apply";
inline constexpr char kStep[] = "step";

QByteArray encodeFrame(const QJsonObject& message);

}  // namespace RemoteProtocol

// Splits the bytes of a connection into messages.
class RemoteFrameReader {
public:
    enum class Status { Incomplete, Message, Malformed };

    void append(const QByteArray& bytes) { buffer_.append(bytes); }
    // Bytes held of a message not yet whole.
    qsizetype buffered() const { return buffer_.size(); }
    // The next whole message; Malformed (with the reason) for a frame that is too long or not a
    // JSON object, after which the connection cannot be read any further.
    Status next(QJsonObject& message, QString& error);

private:
    QByteArray buffer_;
};

// One unit as `list` gives it, the firmware fields as the firmware information text shows them.
struct RemoteUnit {
    int index = 0;   // 1 for the first page of the window, and so on
    QString serial;  // "01A2"
    int firmwareVersion = 0;
    QString buildDate;  // "2019/3/7", or "???" when the unit did not say
};

// A unit the window found but could not open, with the errno that refused it.
struct RemoteUnopenedUnit {
    QString path;
    int error = 0;
};

// What `apply` asks: the settings file's bytes, which of the load filter's choices to take (by
// the names tunewell's --only takes, loadItemNames(); empty for all), and whether to store them
// in the unit too. With "untilRestored" (tunewell run's profile) the window applies the same
// again whenever that unit comes back from being unplugged, until the next `apply` to it; a
// window that does not know the field just applies once. "run" (the run's process id) names
// whose profile it is; an apply without "untilRestored" but with "run" is the restore of a run
// nested in another's command, which ends its own profile only, so the outer run's profile is
// kept until the outer run restores (without "run", as the last run does, ending them all).
struct ApplyRequest {
    QString serial;  // empty for the only unit
    QStringList only;
    bool store = false;
    QByteArray settings;
    bool untilRestored = false;
    qint64 run = 0;  // 0: no run; any apply then ends every profile kept for the unit
};

// What the launcher gave a second copy of the window, passed on with `activate` so that the first
// window is raised as the user's own doing, also by a window manager or compositor that refuses
// windows raising themselves: the X11 startup notification id (DESKTOP_STARTUP_ID) and the Wayland
// activation token (XDG_ACTIVATION_TOKEN). Either may be empty; a window that does not know the
// fields just raises itself.
struct LaunchActivation {
    QString startupId;
    QString activationToken;

    // The launcher's, from this process's environment; read before Qt takes DESKTOP_STARTUP_ID
    // out of it.
    static LaunchActivation fromEnvironment();
    bool operator==(const LaunchActivation&) const = default;
};

// What `step` asks: one of the adjustable parameters raised or lowered by its step, as its hotkey
// does, named as stepParameterNames() names them.
struct StepRequest {
    int parameter = 0;  // its row in the hotkey dialog and on the overlay
    bool up = false;
};

// The adjustable parameters' names in the hotkey dialog's order, in the style of the load filter's
// choices: the pedal, then the parameter ("brake.maximum-brake-force").
const QStringList& stepParameterNames();

// The answer to one request: done, with its fields, or the error text.
struct RemoteAnswer {
    QString error;  // empty when done
    QJsonObject fields;

    bool ok() const { return error.isEmpty(); }
    static RemoteAnswer done(QJsonObject fields = {}) { return {QString(), std::move(fields)}; }
    static RemoteAnswer failed(const QString& error) { return {error, {}}; }

    QJsonObject toMessage() const;
    static RemoteAnswer fromMessage(const QJsonObject& message);
};

// Requests as the client sends them, and their typed fields as the server reads them back.
namespace RemoteRequests {
QJsonObject activate(const LaunchActivation& launch = {});
QJsonObject list();
QJsonObject get(const QString& serial);
QJsonObject apply(const ApplyRequest& request);
QJsonObject step(const QString& parameter, bool up);

// The request's name once its version is checked; nullopt and the error text otherwise.
std::optional<QString> requestName(const QJsonObject& message, QString& error);
QString serial(const QJsonObject& message);
// The launcher's id and token; a field that is missing, too long or not plain printable ASCII
// without quotes, backslashes or spaces (no launcher makes such) is left empty.
LaunchActivation launchActivation(const QJsonObject& message);
std::optional<ApplyRequest> applyRequest(const QJsonObject& message, QString& error);
std::optional<StepRequest> stepRequest(const QJsonObject& message, QString& error);
}  // namespace RemoteRequests

// The fields of the answers.
namespace RemoteAnswers {
// `unopened`: the units found but not opened, so the asker can say why (a missing udev rule).
RemoteAnswer units(const std::vector<RemoteUnit>& units,
                   const std::vector<RemoteUnopenedUnit>& unopened = {});
RemoteAnswer settings(const QByteArray& settingsFile);

std::optional<std::vector<RemoteUnit>> units(const RemoteAnswer& answer);
std::vector<RemoteUnopenedUnit> unopenedUnits(const RemoteAnswer& answer);
std::optional<QByteArray> settings(const RemoteAnswer& answer);
}  // namespace RemoteAnswers
