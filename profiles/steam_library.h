#pragma once

#include <QString>
#include <string>
#include <vector>

// A game Steam has installed, as its manifest names it.
struct InstalledGame {
    std::string appId;
    std::string name;
    bool operator==(const InstalledGame&) const = default;
};

// The games installed in every Steam library of the user's: the libraries that each Steam
// folder's steamapps/libraryfolders.vdf lists, and in each the appmanifest_*.acf files. A file
// that cannot be read or is damaged is passed over; the rest still count.
class SteamLibrary {
public:
    // The Steam folders under the home folder: native (~/.steam/steam, ~/.local/share/Steam)
    // and Flatpak (~/.var/app/com.valvesoftware.Steam/...). Those that are not there are left out.
    static std::vector<QString> steamFolders(const QString& home);

    // The games in the libraries of those Steam folders, each once, sorted by name.
    static std::vector<InstalledGame> installedGames(const std::vector<QString>& steamFolders);

    // A Steam file larger than this is not read: a real manifest holds a few kilobytes.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;
};
