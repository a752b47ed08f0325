#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "private_folder.h"

// A game and the profile it gets: the game by Steam app id ("4242") or by its executable's
// name ("Game.exe", "gt7"), the profile by its name in the library.
struct GameLink {
    std::string game;
    std::string profile;
    bool operator==(const GameLink&) const = default;
};

// The player's profiles, each a settings file NAME.xml in one private folder, and the links
// from games to them, kept in a small file beside the profiles. Nothing there is followed
// through a symlink, and a folder of another user's is not read at all.
class ProfileLibrary {
public:
    explicit ProfileLibrary(QString folder) : folder_(std::move(folder)) {}

    // $XDG_CONFIG_HOME/quorvane-tunewell/profiles, or under ~/.config.
    static QString defaultFolder();
    static constexpr const char* kLinksFileName = "games";
    // The links file is read up to this size; a real one holds a line per game.
    static constexpr qint64 kMaxLinksSize = 256 * 1024;

    const QString& folder() const { return folder_; }
    // Opens the folder, making it when missing; false, with the reason, when it is not private.
    bool open(QString& error);

    std::vector<GameLink> links() const;
    // Links the game to the profile, replacing the game's link there was; false with the reason.
    bool link(const GameLink& link, QString& error);
    // False when the game had no link.
    bool unlink(const std::string& game, QString& error);

    // Copies the settings file into the library under its own name (without ".xml"), replacing a
    // profile of that name; the name, or nullopt with the reason.
    std::optional<std::string> addProfile(const QString& settingsFile, QString& error);
    QString profilePath(const std::string& name) const;

    // A name a game or profile can have here: one line, no tab, no folder.
    static bool validName(const std::string& name);

private:
    bool writeLinks(const std::vector<GameLink>& links, QString& error);

    QString folder_;
    std::optional<PrivateFolder> opened_;
};
