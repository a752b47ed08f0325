// The preferences file as another program, a hand edit or a damaged disk may leave it, read at
// start-up and taken into the hotkey table. Input: a byte of flags (UTF-16 or UTF-8, CR LF or
// LF, the key's first header in another case), then entries, each a kind byte and its bytes: a
// value written as the program writes it, a damaged line, a damaged hex value that goes on with
// a backslash, or a value under another key (one of a similar name, perhaps) before the program's
// key comes again in a case of the input's choosing. Checked: every undamaged value survives
// exactly, nothing of another key is taken, and the overlay's scale is the stored dword of four
// bytes.
#include <QStringEncoder>
#include <set>

#include "adjustable_parameters.h"
#include "fuzz_support.h"
#include "preferences.h"
#include "reg_file_store.h"

namespace {

const QString kOurKey = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvane]");
// Keys that are not the program's, some only a character away.
const QString kOtherKeys[] = {
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]"),
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvane\\Sub]"),
    QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvan]"),
    QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Quorvane]"),
};

// A key's header with each letter's case picked by one bit of `pattern` in turn: the registry
// reads key names without regard to case.
QString inCase(const QString& header, uint8_t pattern) {
    QString text = header;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool upper = (pattern >> (i % 8)) & 1;
        text[i] = upper ? text[i].toUpper() : text[i].toLower();
    }
    return text;
}

// A dword as the registry keeps it: type 4, exactly four bytes, little-endian.
std::optional<uint32_t> modelDword(const StoreValue& value) {
    if (value.type != 4 || value.data.size() != 4) {
        return std::nullopt;
    }
    return uint32_t{value.data[0]} | uint32_t{value.data[1]} << 8 | uint32_t{value.data[2]} << 16 |
           uint32_t{value.data[3]} << 24;
}

QString textOf(InputReader& input, size_t length) {
    length = std::min(length, input.restSize());
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(input.rest()), static_cast<qsizetype>(length));
    input.skip(length);
    return text;
}

// Names of every sort: the program's own in any case, quotes and backslashes, a byte order mark.
std::string valueName(uint8_t pick) {
    static const char* const known[] = {"Key_MAXBRAKEFORCE", "Key_BRAKEOUTLIMIT", "Key_EXP_THRL",
                                        "Key_EXP_BRK",       "Key_EXP_CLT",       "Key_OPCLT_UPDW",
                                        "Key_OPCLT_LFRG",    "GUI_SCALE"};
    std::string name;
    switch (pick % 4) {
        case 0:
        case 1:
            name = known[(pick >> 2) % 8];
            break;
        case 2:
            name = "n\"" + std::to_string(pick >> 2) + "\\";
            break;
        default:
            name = "\xEF\xBB\xBF" + std::string(known[(pick >> 2) % 8]);
            break;
    }
    if (pick & 0x80) {
        for (char& c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

StoreValue storedValue(InputReader& input) {
    const uint8_t type = input.byte();
    const size_t length = std::min<size_t>(input.byte(), input.restSize());
    // Every type of seven bits, so that hex(N) is written with letters and with more digits than one.
    StoreValue value{type & 0x7Fu, {input.rest(), input.rest() + length}};
    input.skip(length);
    if (type & 0x80) {
        return StoreValue::dword(static_cast<uint32_t>(length) * 0x01010101u);
    }
    return value;
}

// The lines the program writes for one value.
QString valueLines(const std::string& name, const StoreValue& value) {
    const QString text = formatRegText({{name, value}});
    const qsizetype start = text.indexOf(kOurKey) + kOurKey.size() + 2;
    return text.mid(start, text.size() - start - 2);
}

// Any text on one line that starts neither a value nor a key.
QString damagedLine(InputReader& input) {
    QString line = textOf(input, input.byte() % 100);
    line.remove(u'\n').remove(u'\r');
    const QString start = line.trimmed();
    if (start.startsWith(u'"') || start.startsWith(u'[')) {
        line.prepend(u'x');
    }
    return line + QStringLiteral("\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader input(data, size);
    const uint8_t flags = input.byte();
    QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n") +
                   ((flags & 4) ? inCase(kOurKey, flags) : kOurKey) + QStringLiteral("\r\n");
    StoreValues undamaged;
    std::set<std::string> damagedNames;
    int count = 0;
    while (input.restSize() > 0) {
        const uint8_t kind = input.byte();
        const std::string serial = std::to_string(count++);
        switch (kind % 4) {
            case 0: {
                const std::string name = valueName(input.byte());
                const StoreValue value = storedValue(input);
                undamaged.erase(name);  // the last of equal names counts
                undamaged[name] = value;
                text += valueLines(name, value);
                break;
            }
            case 1:
                text += damagedLine(input);
                break;
            case 2:
                damagedNames.insert("d" + serial);
                text += QStringLiteral("\"d%1\"=hex:").arg(QString::fromStdString(serial)) +
                        damagedLine(input).chopped(2) + QStringLiteral(",\\\r\n");
                break;
            default: {
                const uint8_t other = input.byte();
                const uint8_t ourCase = input.byte();
                text += inCase(kOtherKeys[other % std::size(kOtherKeys)], other) + QStringLiteral("\r\n") +
                        valueLines("f" + serial, StoreValue::dword(1)) + inCase(kOurKey, ourCase) +
                        QStringLiteral("\r\n");
                break;
            }
        }
    }
    if (!(flags & 2)) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    QStringEncoder encode((flags & 1) ? QStringConverter::Utf16LE : QStringConverter::Utf8,
                          QStringConverter::Flag::WriteBom);
    const QByteArray bytes = encode(text);

    const MemoryFile file(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<size_t>(bytes.size()));
    RegFileStore store(QString::fromStdString(file.path()));
    const auto values = store.readKey();
    expect(values.has_value(), "a file of a few values is read");
    for (const auto& [name, value] : *values) {
        const auto kept = undamaged.find(name);
        expect(kept != undamaged.end() ? kept->second == value : damagedNames.count(name) == 1,
               "every undamaged value survives, and nothing of another key is taken");
    }
    for (const auto& [name, value] : undamaged) {
        expect(values->count(name) == 1, "no undamaged value is lost");
    }

    AdjustableParameters parameters;
    Preferences preferences(parameters, store);
    preferences.load();
    const auto scale = undamaged.find(kGuiScaleName);
    const auto scaleValue = scale == undamaged.end() ? std::nullopt : modelDword(scale->second);
    expect(preferences.guiScale() == scaleValue.value_or(0),
           "the stored scale is taken, in any case of its name");
    return 0;
}
