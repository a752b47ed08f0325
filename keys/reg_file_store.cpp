#include "reg_file_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringList>

#include "regular_file.h"

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kKeySection = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvane]");

// Reads a quoted text with \\ and \" escapes starting at `pos`; moves `pos` past the closing quote.
std::optional<QString> readQuoted(const QString& line, qsizetype& pos) {
    if (pos >= line.size() || line[pos] != u'"') {
        return std::nullopt;
    }
    QString text;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return text;
        }
        if (c == u'\\') {
            if (++pos >= line.size()) {
                return std::nullopt;
            }
        }
        text += line[pos];
    }
    return std::nullopt;
}

QString quoted(const QString& text) {
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

std::optional<std::vector<uint8_t>> parseHexBytes(const QString& list) {
    std::vector<uint8_t> bytes;
    if (list.trimmed().isEmpty()) {
        return bytes;
    }
    for (const QString& item : list.split(u',')) {
        const QString digits = item.trimmed();
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<uint8_t>(value));
    }
    return bytes;
}

QString hexBytes(const std::vector<uint8_t>& bytes) {
    QStringList items;
    for (uint8_t b : bytes) {
        items << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return items.join(u',');
}

std::optional<StoreValue> parseData(const QString& data) {
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        const auto text = readQuoted(data, pos);
        if (!text || pos != data.size()) {
            return std::nullopt;
        }
        return StoreValue::string(text->toStdString());
    }
    if (data.startsWith(QStringLiteral("dword:"))) {
        const QString digits = data.mid(6);
        bool ok = false;
        const uint value = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8) {
            return std::nullopt;
        }
        return StoreValue::dword(value);
    }
    uint32_t type = StoreValue::Binary;
    qsizetype colon = 0;
    if (data.startsWith(QStringLiteral("hex:"))) {
        colon = 3;
    } else if (data.startsWith(QStringLiteral("hex("))) {
        const qsizetype close = data.indexOf(QStringLiteral("):"));
        bool ok = false;
        type = data.mid(4, close - 4).toUInt(&ok, 16);
        if (close < 0 || !ok) {
            return std::nullopt;
        }
        colon = close + 1;
    } else {
        return std::nullopt;
    }
    auto bytes = parseHexBytes(data.mid(colon + 1));
    if (!bytes) {
        return std::nullopt;
    }
    return StoreValue{type, std::move(*bytes)};
}

QString formatData(const StoreValue& v) {
    if (const auto number = v.toDword()) {
        return QStringLiteral("dword:%1").arg(*number, 8, 16, QLatin1Char('0'));
    }
    const QByteArray raw(reinterpret_cast<const char*>(v.data.data()), static_cast<qsizetype>(v.data.size()));
    const QString text = QString::fromUtf8(raw);
    // Only text that reads back as the same bytes, on one line, is written in quotes.
    if (v.type == StoreValue::String && text.toUtf8() == raw && !raw.contains('\n') && !raw.contains('\r') &&
        !raw.contains('\0')) {
        return quoted(text);
    }
    if (v.type == StoreValue::Binary) {
        return QStringLiteral("hex:") + hexBytes(v.data);
    }
    return QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexBytes(v.data);
}

}  // namespace

StoreValues parseRegText(const QString& text) {
    StoreValues values;
    bool inKey = false;
    QString line;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        line += lines[i].trimmed();
        // Long binary values go on over several lines, each but the last ending in a backslash.
        if (line.endsWith(u'\\') && line.contains(QStringLiteral("=hex")) && i + 1 < lines.size()) {
            line.chop(1);
            continue;
        }
        const QString current = std::exchange(line, QString());
        if (current.startsWith(u'[')) {
            inKey = current.compare(kKeySection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inKey) {
            continue;
        }
        qsizetype pos = 0;
        const auto name = readQuoted(current, pos);
        if (!name || pos >= current.size() || current[pos] != u'=') {
            continue;
        }
        if (auto value = parseData(current.mid(pos + 1).trimmed())) {
            values[name->toStdString()] = std::move(*value);
        }
    }
    return values;
}

QString formatRegText(const StoreValues& values) {
    QString text = kHeader + QStringLiteral("\n\n") + kKeySection + u'\n';
    for (const auto& [name, value] : values) {
        text += quoted(QString::fromStdString(name)) + u'=' + formatData(value) + u'\n';
    }
    return text + u'\n';
}

QString RegFileStore::defaultPath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Quorvane/Tunewell.reg");
}

RegFileStore::FileState RegFileStore::readFile(StoreValues& values) const {
    if (!QFileInfo::exists(path_)) {
        return FileState::Missing;
    }
    // Read at start-up with nobody asked: a FIFO left there must not hold the start, nor a huge
    // file take the memory.
    const FileContents contents =
        readRegularFile(QFile::encodeName(path_).toStdString(), kMaxPreferencesFileSize);
    if (!contents.ok()) {
        return FileState::Unreadable;
    }
    const auto bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(contents.bytes.data()),
                                               static_cast<qsizetype>(contents.bytes.size()));
    // The registry editor itself exports UTF-16 with a byte order mark; this store writes UTF-8.
    const bool utf16 = bytes.startsWith("\xFF\xFE");
    QStringDecoder decode(utf16 ? QStringConverter::Utf16LE : QStringConverter::Utf8);
    values = parseRegText(decode(utf16 ? bytes.mid(2) : bytes));
    return FileState::Read;
}

std::optional<StoreValues> RegFileStore::readKey() {
    StoreValues values;
    if (readFile(values) != FileState::Read) {
        return std::nullopt;
    }
    return values;
}

bool RegFileStore::writeValues(const StoreValues& changes) {
    StoreValues values;
    // A file that is there but cannot be read is left alone rather than replaced by a poorer one.
    if (readFile(values) == FileState::Unreadable) {
        return false;
    }
    for (const auto& [name, value] : changes) {
        values[name] = value;
    }
    if (!QDir().mkpath(QFileInfo(path_).absolutePath())) {
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(formatRegText(values).toUtf8());
    return file.commit();
}
