#pragma once

#include <QString>
#include <string>

// What `run` and the watcher did and why, for the player who started a game from Steam and saw
// no terminal: one line per action, appended to tunewell.log in a private folder of the user's.
class ActionLog {
public:
    // `folder` empty: nothing is written.
    explicit ActionLog(QString folder) : folder_(std::move(folder)) {}

    // $XDG_STATE_HOME/quorvane-tunewell, or ~/.local/state/quorvane-tunewell.
    static QString defaultFolder();
    static constexpr const char* kFileName = "tunewell.log";
    // Past this size the log starts over, so that years of games fill no disk.
    static constexpr qint64 kMaxSize = 1024 * 1024;

    const QString& folder() const { return folder_; }
    // Where the log is, as the player is told.
    std::string filePath() const;
    // Appends "TIME WHO[PID]: TEXT"; a log that cannot be written is left unwritten, as the
    // action itself matters more.
    void write(const char* who, const std::string& text) const;

private:
    QString folder_;
};
