#include "reg_file_store.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringList>

#include "regular_file.h"

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kKeySection = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvane]");
// The registry editor's own line break and wrapping of hex values: a line is cut after the comma
// that takes it to 77 characters or more, ends in a backslash, and goes on indented by two.
const QString kLineBreak = QStringLiteral("\r\n");
const QString kHexIndent = QStringLiteral("  ");
constexpr qsizetype kHexWrapColumn = 77;

// A line that may go on a hex value: hex bytes and commas, perhaps ending in a backslash itself.
bool isHexContinuation(const QString& line) {
    const QStringView items = line.endsWith(u'\\') ? QStringView(line).chopped(1) : QStringView(line);
    return !items.isEmpty() && std::all_of(items.begin(), items.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return u == u',' || u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') ||
               (u >= u'A' && u <= u'F');
    });
}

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

// The bytes after a line's first `column` characters, wrapped as the registry editor wraps them.
QString hexBytes(const std::vector<uint8_t>& bytes, qsizetype column) {
    QString text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0'));
        if (i + 1 == bytes.size()) {
            break;
        }
        text += u',';
        column += 3;
        if (column >= kHexWrapColumn) {
            text += u'\\' + kLineBreak + kHexIndent;
            column = kHexIndent.size();
        }
    }
    return text;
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

// The data after `"name"=`, whose `column` characters the line already holds.
QString formatData(const StoreValue& v, qsizetype column) {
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
    const QString type =
        v.type == StoreValue::Binary ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(v.type, 0, 16);
    return type + hexBytes(v.data, column + type.size());
}

}  // namespace

StoreValues parseRegText(const QString& text) {
    StoreValues values;
    bool inKey = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(u'[')) {
            inKey = line.compare(kKeySection, Qt::CaseInsensitive) == 0;
            continue;
        }
        qsizetype pos = 0;
        const auto name = readQuoted(line, pos);
        if (!name || pos >= line.size() || line[pos] != u'=') {
            continue;
        }
        QString data = line.mid(pos + 1).trimmed();
        // Long binary values go on over several lines, each but the last ending in a backslash.
        // Only a line of hex bytes goes on a value, so a damaged one never takes the next value or
        // key header with it.
        while (data.startsWith(QStringLiteral("hex")) && data.endsWith(u'\\') && i + 1 < lines.size() &&
               isHexContinuation(lines[i + 1].trimmed())) {
            data.chop(1);
            data += lines[++i].trimmed();
        }
        if (!inKey) {
            continue;
        }
        if (auto value = parseData(data)) {
            values[name->toStdString()] = std::move(*value);
        }
    }
    return values;
}

QString formatRegText(const StoreValues& values) {
    QString text = kHeader + kLineBreak + kLineBreak + kKeySection + kLineBreak;
    for (const auto& [name, value] : values) {
        const QString start = quoted(valueNameText(name)) + u'=';
        text += start + formatData(value, start.size()) + kLineBreak;
    }
    return text + kLineBreak;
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
    // The registry editor writes UTF-16 with a byte order mark; a file edited by hand may be UTF-8.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    QStringDecoder decode(utf16 ? QStringConverter::Utf16 : QStringConverter::Utf8);
    values = parseRegText(decode(bytes));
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
    // UTF-16LE with a byte order mark, as the registry editor writes and imports it.
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    file.write(encode(formatRegText(values)));
    return file.commit();
}
