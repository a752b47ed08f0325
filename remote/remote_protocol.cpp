/*
 * Builds and reads the messages exchanged with the window: each is a compact JSON object behind a
 * four-byte big-endian length. RemoteRequests builds requests that carry a version and a request
 * name. The receiving side checks them with requestName, then reads their fields with serial,
 * applyRequest, stepRequest or launchActivation. RemoteAnswer turns answers into messages with
 * toMessage and back with fromMessage, while RemoteAnswers packs and unpacks unit lists and
 * settings files, with binary data carried as base64. RemoteFrameReader buffers incoming bytes and
 * yields one whole frame at a time.
 */
#include "remote_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>
#include <algorithm>

namespace {

// Number of bytes in the length prefix that comes before each JSON body.
constexpr qsizetype kLengthSize = 4;

// Every request starts from these two fields, and each builder adds the fields for its own kind.
QJsonObject request(const char* name) {
    return {{QStringLiteral("version"), RemoteProtocol::kVersion},
            {QStringLiteral("request"), QLatin1String(name)}};
}

// The activate builder and launchActivation share these field names, so both sides agree on them.
const QString kStartupId = QStringLiteral("startupId");
const QString kActivationToken = QStringLiteral("activationToken");
// Launchers make ids of a few dozen characters.
constexpr qsizetype kMaxLaunchFieldLength = 512;

// The window writes an id into an X property and a startup notification message, where spaces,
// quotes and backslashes would need quoting: an id with any of them is not one a launcher made.
QString launchField(const QJsonValue& value) {
    // A value that is not a string gives an empty text here, so it is treated like a missing id.
    const QString text = value.toString();
    // For example, "abc 1" fails on its space and yields an empty id, as does any id longer than
    // 512 characters.
    const bool plain = std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() > u' ' && c.unicode() < 0x7F && c != u'"' && c != u'\\';
    });
    return plain && text.size() <= kMaxLaunchFieldLength ? text : QString();
}

}  // namespace

// Names the file through /proc/self/fd on the folder descriptor held open, so the path leads to
// the folder that was checked, not to whatever its textual path names now.
QString RemoteProtocol::socketPath(const PrivateFolder& runtime) {
    return runtime.reachPath(QStringLiteral("quorvane-tunewell.socket"));
}

QString RemoteProtocol::lockPath(const PrivateFolder& runtime) {
    return runtime.reachPath(QStringLiteral("quorvane-tunewell.lock"));
}

QByteArray RemoteProtocol::encodeFrame(const QJsonObject& message) {
    // For example, {"a":1} is 7 bytes, so the frame is 00 00 00 07 followed by the body, 11 bytes
    // in all.
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray frame(kLengthSize, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(body.size()), frame.data());
    return frame + body;
}

RemoteFrameReader::Status RemoteFrameReader::next(QJsonObject& message, QString& error) {
    // With fewer than four bytes, not even the length is known yet.
    if (buffer_.size() < kLengthSize) {
        return Status::Incomplete;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer_.constData());
    // The length is judged before its body arrives. The bytes are not removed, so every later call
    // gives Malformed again.
    if (length > RemoteProtocol::kMaxFrameSize) {
        error = QStringLiteral("The message is %1 bytes long; at most %2 are taken.")
                    .arg(length)
                    .arg(RemoteProtocol::kMaxFrameSize);
        return Status::Malformed;
    }
    if (buffer_.size() < kLengthSize + static_cast<qsizetype>(length)) {
        return Status::Incomplete;
    }
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(buffer_.mid(kLengthSize, length), &parse);
    // The frame is removed before its contents are judged, so a bad body does not hold up the
    // frames after it.
    buffer_.remove(0, kLengthSize + length);
    if (parse.error != QJsonParseError::NoError || !document.isObject()) {
        error = parse.error != QJsonParseError::NoError
                    ? QStringLiteral("The message is not JSON: %1.").arg(parse.errorString())
                    : QStringLiteral("The message is not a JSON object.");
        return Status::Malformed;
    }
    message = document.object();
    return Status::Message;
}

// The fields go in first, so the version, ok and error set afterwards override fields of the same
// names.
QJsonObject RemoteAnswer::toMessage() const {
    QJsonObject message = fields;
    message.insert(QStringLiteral("version"), RemoteProtocol::kVersion);
    message.insert(QStringLiteral("ok"), ok());
    if (!ok()) {
        message.insert(QStringLiteral("error"), error);
    }
    return message;
}

RemoteAnswer RemoteAnswer::fromMessage(const QJsonObject& message) {
    // A missing or non-integer version reads as -1 and fails, so an answer without "version" is
    // reported as version -1.
    const int version = message.value(QStringLiteral("version")).toInt(-1);
    if (version != RemoteProtocol::kVersion) {
        return failed(QStringLiteral("The window answered in protocol version %1; this program speaks %2.")
                          .arg(version)
                          .arg(RemoteProtocol::kVersion));
    }
    // A missing ok counts as a refusal, and an empty error gets a generic reason.
    if (!message.value(QStringLiteral("ok")).toBool()) {
        const QString error = message.value(QStringLiteral("error")).toString();
        return failed(error.isEmpty() ? QStringLiteral("The window refused the request.") : error);
    }
    // Every field besides version and ok is passed on to the caller.
    QJsonObject fields = message;
    fields.remove(QStringLiteral("version"));
    fields.remove(QStringLiteral("ok"));
    return done(fields);
}

QJsonObject RemoteRequests::activate(const LaunchActivation& launch) {
    QJsonObject message = request(RemoteProtocol::kActivate);
    // Empty launch ids are left out rather than sent as empty strings.
    if (!launch.startupId.isEmpty()) {
        message.insert(kStartupId, launch.startupId);
    }
    if (!launch.activationToken.isEmpty()) {
        message.insert(kActivationToken, launch.activationToken);
    }
    return message;
}

QJsonObject RemoteRequests::list() {
    return request(RemoteProtocol::kList);
}

QJsonObject RemoteRequests::get(const QString& serial) {
    QJsonObject message = request(RemoteProtocol::kGet);
    message.insert(QStringLiteral("serial"), serial);
    return message;
}

QJsonObject RemoteRequests::apply(const ApplyRequest& apply) {
    QJsonObject message = request(RemoteProtocol::kApply);
    message.insert(QStringLiteral("serial"), apply.serial);
    // The only list is always sent, as an empty array when nothing was chosen; run is sent only
    // when nonzero.
    message.insert(QStringLiteral("only"), QJsonArray::fromStringList(apply.only));
    message.insert(QStringLiteral("store"), apply.store);
    message.insert(QStringLiteral("untilRestored"), apply.untilRestored);
    if (apply.run != 0) {
        message.insert(QStringLiteral("run"), apply.run);
    }
    // Binary settings travel as base64 so they fit in a JSON string; applyRequest decodes them
    // again.
    message.insert(QStringLiteral("settings"), QString::fromLatin1(apply.settings.toBase64()));
    return message;
}

QJsonObject RemoteRequests::step(const QString& parameter, bool up) {
    QJsonObject message = request(RemoteProtocol::kStep);
    message.insert(QStringLiteral("parameter"), parameter);
    message.insert(QStringLiteral("direction"), up ? QStringLiteral("up") : QStringLiteral("down"));
    return message;
}

std::optional<QString> RemoteRequests::requestName(const QJsonObject& message, QString& error) {
    const QJsonValue version = message.value(QStringLiteral("version"));
    // Any JSON number equal to kVersion passes. A version given as a string fails and is reported
    // as (none).
    if (!version.isDouble() || version.toDouble() != RemoteProtocol::kVersion) {
        error = QStringLiteral("Protocol version %1 is not spoken here; this window speaks version %2.")
                    .arg(version.isDouble() ? QString::number(version.toDouble()) : QStringLiteral("(none)"))
                    .arg(RemoteProtocol::kVersion);
        return std::nullopt;
    }
    const QString name = message.value(QStringLiteral("request")).toString();
    // Only the five listed names pass; a missing request name reads as empty and is reported as
    // unknown.
    for (const char* known : {RemoteProtocol::kActivate, RemoteProtocol::kList, RemoteProtocol::kGet,
                              RemoteProtocol::kApply, RemoteProtocol::kStep}) {
        if (name == QLatin1String(known)) {
            return name;
        }
    }
    error =
        QStringLiteral("Unknown request \"%1\"; known requests: activate, list, get, apply, step.").arg(name);
    return std::nullopt;
}

QString RemoteRequests::serial(const QJsonObject& message) {
    return message.value(QStringLiteral("serial")).toString();
}

LaunchActivation RemoteRequests::launchActivation(const QJsonObject& message) {
    return {launchField(message.value(kStartupId)), launchField(message.value(kActivationToken))};
}

LaunchActivation LaunchActivation::fromEnvironment() {
    return {qEnvironmentVariable("DESKTOP_STARTUP_ID"), qEnvironmentVariable("XDG_ACTIVATION_TOKEN")};
}

std::optional<ApplyRequest> RemoteRequests::applyRequest(const QJsonObject& message, QString& error) {
    ApplyRequest apply;
    apply.serial = serial(message);
    // Absent flags read as false and an absent run as 0, the same value the apply builder leaves
    // out.
    apply.store = message.value(QStringLiteral("store")).toBool(false);
    apply.untilRestored = message.value(QStringLiteral("untilRestored")).toBool(false);
    apply.run = message.value(QStringLiteral("run")).toInteger(0);
    const QJsonValue only = message.value(QStringLiteral("only"));
    // A missing only is accepted and gives an empty list; any other value that is not an array is
    // refused.
    if (!only.isUndefined() && !only.isArray()) {
        error = QStringLiteral("\"only\" must be a list of the load filter's choices.");
        return std::nullopt;
    }
    for (const QJsonValue& choice : only.toArray()) {
        if (!choice.isString()) {
            error = QStringLiteral("\"only\" must be a list of the load filter's choices.");
            return std::nullopt;
        }
        apply.only << choice.toString();
    }
    // A settings value that is not a string decodes from empty text without error, so the isString
    // test below is what refuses it.
    const auto decoded =
        QByteArray::fromBase64Encoding(message.value(QStringLiteral("settings")).toString().toLatin1(),
                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!message.value(QStringLiteral("settings")).isString() || !decoded) {
        error = QStringLiteral("\"settings\" must be the settings file in base64.");
        return std::nullopt;
    }
    apply.settings = *decoded;
    return apply;
}

// The order matters: a step request carries its index into this list, not the name.
const QStringList& stepParameterNames() {
    static const QStringList names = {
        QStringLiteral("brake.maximum-brake-force"),  QStringLiteral("brake.brake-output-limit"),
        QStringLiteral("throttle.exponential"),       QStringLiteral("brake.exponential"),
        QStringLiteral("clutch.exponential"),         QStringLiteral("clutch.one-point-vertical"),
        QStringLiteral("clutch.one-point-horizontal")};
    return names;
}

std::optional<StepRequest> RemoteRequests::stepRequest(const QJsonObject& message, QString& error) {
    // Names are matched after trimming and lowercasing, so " Brake.Exponential " finds index 3.
    const QString name = message.value(QStringLiteral("parameter")).toString().trimmed().toLower();
    const QString direction = message.value(QStringLiteral("direction")).toString();
    const qsizetype parameter = stepParameterNames().indexOf(name);
    if (parameter < 0) {
        // The echoed name is cut to 64 characters so that a long input cannot swell the error.
        error = QStringLiteral("Unknown parameter \"%1\"; the parameters are: %2.")
                    .arg(message.value(QStringLiteral("parameter")).toString().left(64),
                         stepParameterNames().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // The direction must match exactly, with no trimming or case folding.
    if (direction != QLatin1String("up") && direction != QLatin1String("down")) {
        error = QStringLiteral("A step goes \"up\" or \"down\", not \"%1\".").arg(direction.left(64));
        return std::nullopt;
    }
    return StepRequest{static_cast<int>(parameter), direction == QLatin1String("up")};
}

RemoteAnswer RemoteAnswers::units(const std::vector<RemoteUnit>& units,
                                  const std::vector<RemoteUnopenedUnit>& unopened) {
    QJsonArray list;
    for (const RemoteUnit& unit : units) {
        list.append(QJsonObject{{QStringLiteral("index"), unit.index},
                                {QStringLiteral("serial"), unit.serial},
                                {QStringLiteral("firmwareVersion"), unit.firmwareVersion},
                                {QStringLiteral("buildDate"), unit.buildDate}});
    }
    QJsonObject fields{{QStringLiteral("units"), list}};
    // The unopened list is added only when some unit failed to open.
    if (!unopened.empty()) {
        QJsonArray refused;
        for (const RemoteUnopenedUnit& unit : unopened) {
            refused.append(
                QJsonObject{{QStringLiteral("path"), unit.path}, {QStringLiteral("error"), unit.error}});
        }
        fields.insert(QStringLiteral("unopened"), refused);
    }
    return RemoteAnswer::done(fields);
}

RemoteAnswer RemoteAnswers::settings(const QByteArray& settingsFile) {
    return RemoteAnswer::done({{QStringLiteral("settings"), QString::fromLatin1(settingsFile.toBase64())}});
}

// Entries that are not objects, or that lack fields, give zeros and empty strings rather than
// failing the whole answer.
std::optional<std::vector<RemoteUnit>> RemoteAnswers::units(const RemoteAnswer& answer) {
    const QJsonValue list = answer.fields.value(QStringLiteral("units"));
    if (!answer.ok() || !list.isArray()) {
        return std::nullopt;
    }
    std::vector<RemoteUnit> units;
    for (const QJsonValue& entry : list.toArray()) {
        const QJsonObject unit = entry.toObject();
        units.push_back({unit.value(QStringLiteral("index")).toInt(),
                         unit.value(QStringLiteral("serial")).toString(),
                         unit.value(QStringLiteral("firmwareVersion")).toInt(),
                         unit.value(QStringLiteral("buildDate")).toString()});
    }
    return units;
}

std::vector<RemoteUnopenedUnit> RemoteAnswers::unopenedUnits(const RemoteAnswer& answer) {
    std::vector<RemoteUnopenedUnit> unopened;
    // A missing unopened list reads as empty, which is the case where the units answer leaves it
    // out.
    for (const QJsonValue& entry : answer.fields.value(QStringLiteral("unopened")).toArray()) {
        const QJsonObject unit = entry.toObject();
        unopened.push_back(
            {unit.value(QStringLiteral("path")).toString(), unit.value(QStringLiteral("error")).toInt()});
    }
    return unopened;
}

std::optional<QByteArray> RemoteAnswers::settings(const RemoteAnswer& answer) {
    const QJsonValue settings = answer.fields.value(QStringLiteral("settings"));
    if (!answer.ok() || !settings.isString()) {
        return std::nullopt;
    }
    // Decoding is strict: any invalid base64 character turns the whole result into nullopt.
    const auto decoded = QByteArray::fromBase64Encoding(settings.toString().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? std::optional<QByteArray>(*decoded) : std::nullopt;
}
