#pragma once

#include <QString>

#include "preferences_store.h"

// The preferences key kept in a text file in the registry editor's export format, so that it
// can be read, edited and even imported by hand:
//
//   [HKEY_CURRENT_USER\Software\Quorvane]
//   "Key_EXP_THRL"=hex:00,00,00,00,74,00,...
//   "GUI_SCALE"=dword:00000064
//
// A line that cannot be read is skipped on its own; the file is replaced whole and atomically,
// so a crash or a full disk leaves the previous file.
// The file holds eight short values, a few KB even as the registry editor's UTF-16 export;
// a larger one is not read.
inline constexpr qsizetype kMaxPreferencesFileSize = 1024 * 1024;

class RegFileStore : public PreferencesStore {
public:
    explicit RegFileStore(QString path) : path_(std::move(path)) {}

    // $XDG_CONFIG_HOME/Quorvane/Tunewell.reg, ~/.config when the variable is unset or relative.
    static QString defaultPath();

    std::optional<StoreValues> readKey() override;
    bool writeValues(const StoreValues& values) override;

    const QString& path() const { return path_; }

private:
    enum class FileState { Missing, Unreadable, Read };
    FileState readFile(StoreValues& values) const;

    QString path_;
};

// The values of the key in export text, and back. Parsing skips what it cannot read.
StoreValues parseRegText(const QString& text);
QString formatRegText(const StoreValues& values);
