#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// One typed value of a preferences key, as the registry keeps it: a type and raw bytes.
struct StoreValue {
    enum Type : uint32_t { String = 1, Binary = 3, Dword = 4 };  // the registry's type numbers

    uint32_t type = Binary;
    std::vector<uint8_t> data;  // a dword as four little-endian bytes, a string as UTF-8

    static StoreValue binary(std::vector<uint8_t> bytes) { return {Binary, std::move(bytes)}; }
    static StoreValue dword(uint32_t value);
    static StoreValue string(const std::string& text) { return {String, {text.begin(), text.end()}}; }
    // The number when this is a dword of four bytes.
    std::optional<uint32_t> toDword() const;

    bool operator==(const StoreValue&) const = default;
};

// A value name (UTF-8) as text with every character, a leading U+FEFF included: the registry keeps
// it, and QString::fromStdString would drop it, so that the name would then stand for another.
QString valueNameText(const std::string& name);

// Value names (UTF-8) compare as the registry compares them: unit by unit of their UTF-16 text,
// each made upper case, so without regard to case and with every character counting.
struct ValueNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};

using StoreValues = std::map<std::string, StoreValue, ValueNameLess>;

// The program's key of the current user's preferences.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    // Every value of the key; nothing when the key does not exist or cannot be read.
    virtual std::optional<StoreValues> readKey() = 0;
    // Creates the key when needed and sets these values, replacing values of the same names and
    // keeping the others. False, with nothing changed, when the key cannot be written.
    virtual bool writeValues(const StoreValues& values) = 0;
};

// A key held in memory, for tests and for sessions that must leave the user's file alone.
class MemoryPreferencesStore : public PreferencesStore {
public:
    std::optional<StoreValues> readKey() override { return values; }
    bool writeValues(const StoreValues& v) override;

    std::optional<StoreValues> values;  // nothing: the key does not exist
    bool writable = true;
};
