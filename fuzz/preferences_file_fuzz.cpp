// The preferences file as another program, a hand edit or a damaged disk may leave it, read at
// start-up and taken into the hotkey table. Input: a byte of flags (UTF-16 or UTF-8, CR LF or
// LF), then entries, each a kind byte and its bytes: a value written as the program writes it,
// a damaged line, a damaged hex value that goes on with a backslash, or a value under another
// key. Checked: every undamaged value survives exactly, and nothing of another key is taken.
#include <QStringEncoder>
#include <set>

#include "adjustable_parameters.h"
#include "fuzz_support.h"
#include "preferences.h"
#include "reg_file_store.h"

namespace {

const QString kOurKey = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvane]");
const QString kOtherKey = QStringLiteral("[HKEY_CURRENT_USER\\Software\\Other]");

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
    StoreValue value{type % 8u, {input.rest(), input.rest() + length}};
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
    QString text =
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n") + kOurKey + QStringLiteral("\r\n");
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
            default:
                text += kOtherKey + QStringLiteral("\r\n") + valueLines("f" + serial, StoreValue::dword(1)) +
                        kOurKey + QStringLiteral("\r\n");
                break;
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
    const auto scaleValue = scale == undamaged.end() ? std::nullopt : scale->second.toDword();
    expect(preferences.guiScale() == scaleValue.value_or(0),
           "the stored scale is taken, in any case of its name");
    return 0;
}
