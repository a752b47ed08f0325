#include "preferences_store.h"

#include <QAnyStringView>

#include "little_endian.h"

bool ValueNameLess::operator()(const std::string& a, const std::string& b) const {
    return QAnyStringView::compare(QUtf8StringView(a), QUtf8StringView(b), Qt::CaseInsensitive) < 0;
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
    if (!values) {
        values.emplace();
    }
    for (const auto& [name, value] : v) {
        (*values)[name] = value;
    }
    return true;
}
