#pragma once

#include <QString>

#include "preferences_store.h"

// The preferences key kept in a text file in the registry editor's own export form (UTF-16LE
// with a byte order mark, CR LF, hex wrapped with a backslash), so that it can be read, edited
// and imported by hand:
//
//   [HKEY_CURRENT_USER\Software\Quorvane]
//   "Key_EXP_THRL"=hex:00,00,00,00,74,00,00,00,04,bc,0a,02,00,03,00,00,00,01,fa,00,...
//   "GUI_SCALE"=dword:00000064
//
// with hex lines cut at 80 characters, each but the last ending in a backslash.
//
// A value that cannot be read is skipped on its own. A write keeps the key's other values and
// replaces the file atomically, so a crash or a full disk leaves the previous file.
// The file holds eight short values, a few KB; a larger one is not read.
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

// The values of the key in export text, and back. Parsing skips what it cannot read; UTF-8 and
// UTF-16 files both come to it as text.
StoreValues parseRegText(const QString& text);
QString formatRegText(const StoreValues& values);
