/*
 * Gives value names the registry's ordering, packs dwords as four little-endian bytes, and keeps
 * an in-memory key that merges each write into what it holds.
 */
#include "preferences_store.h"

#include <QStringDecoder>
#include <algorithm>

#include "little_endian.h"

QString valueNameText(const std::string& name) {
    // ConvertInitialBom keeps a leading U+FEFF as a character, so two names differing only by it
    // stay distinct.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decode(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
}

bool ValueNameLess::operator()(const std::string& a, const std::string& b) const {
    // Not Qt's case-insensitive compare of UTF-8: it skips a leading byte order mark.
    const QString left = valueNameText(a);
    const QString right = valueNameText(b);
    // Compares UTF-16 units after upper-casing each, so "gui_scale" and "GUI_SCALE" are equivalent
    // and a map holds only one of them.
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](QChar l, QChar r) { return l.toUpper() < r.toUpper(); });
}

StoreValue StoreValue::dword(uint32_t value) {
    StoreValue v{Dword, std::vector<uint8_t>(4)};
    writeLE32(v.data, 0, value);
    return v;
}

std::optional<uint32_t> StoreValue::toDword() const {
    if (type != Dword || data.size() != 4) {
        return std::nullopt;
    }
    return readLE32(data, 0);
}

bool MemoryPreferencesStore::writeValues(const StoreValues& v) {
    if (!writable) {
        return false;
    }
    // The first write creates the key, since a missing key reads as nothing.
    if (!values) {
        values.emplace();
    }
    for (const auto& [name, value] : v) {
        (*values)[name] = value;
    }
    return true;
}
