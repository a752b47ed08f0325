/*
 * Finds installed games by walking from Steam folders to libraries to manifests. Each Steam folder
 * yields itself plus the libraries its libraryfolders.vdf lists. Each library's steamapps folder
 * is read once, by its canonical path, and each appmanifest file adds its appid and name. A file
 * that is too big, unreadable or not well formed counts as absent.
 */
#include "steam_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <set>

#include "key_values.h"

namespace {

std::optional<KeyValues> readKeyValues(const QString& path) {
    QFile file(path);
    // A file over kMaxFileSize is refused by its size first, and the bounded read then limits a
    // file that grew after that check.
    if (!file.open(QIODevice::ReadOnly) || file.size() > SteamLibrary::kMaxFileSize) {
        return std::nullopt;
    }
    const QByteArray bytes = file.read(SteamLibrary::kMaxFileSize);
    return parseKeyValues(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

// The libraries one Steam folder knows: itself, and what libraryfolders.vdf lists, in its
// present form ("0" { "path" "..." }) or the older one ("1" "...").
std::vector<QString> libraries(const QString& steamFolder) {
    std::vector<QString> found = {steamFolder};
    const auto folders = readKeyValues(steamFolder + QStringLiteral("/steamapps/libraryfolders.vdf"));
    const KeyValues* list = folders ? folders->child("libraryfolders") : nullptr;
    if (!list || !list->block) {
        return found;
    }
    for (const KeyValues& entry : list->children) {
        const std::string path = entry.block ? entry.childValue("path") : entry.value;
        // Only entries keyed by digits count as libraries, and only with absolute paths; any other
        // key in the list is passed over.
        const bool numbered =
            !entry.key.empty() && std::all_of(entry.key.begin(), entry.key.end(), ::isdigit);
        if (numbered && !path.empty() && path.front() == '/') {
            found.push_back(QFile::decodeName(QByteArray::fromStdString(path)));
        }
    }
    return found;
}

}  // namespace

std::vector<QString> SteamLibrary::steamFolders(const QString& home) {
    std::vector<QString> folders;
    std::set<QString> seen;
    for (const char* place :
         {".steam/steam", ".local/share/Steam", ".var/app/com.valvesoftware.Steam/.steam/steam",
          ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
        // ~/.steam/steam is a symlink to the real folder: each folder counts once.
        const QString real = QFileInfo(home + QLatin1Char('/') + QLatin1String(place)).canonicalFilePath();
        // insert's second is false for a folder already reached through another place, so that
        // folder is skipped.
        if (!real.isEmpty() && seen.insert(real).second) {
            folders.push_back(real);
        }
    }
    return folders;
}

std::vector<InstalledGame> SteamLibrary::installedGames(const std::vector<QString>& steamFolders) {
    std::vector<InstalledGame> games;
    std::set<std::string> appIds;
    std::set<QString> librariesSeen;
    for (const QString& steamFolder : steamFolders) {
        for (const QString& library : libraries(steamFolder)) {
            const QString apps = QFileInfo(library + QStringLiteral("/steamapps")).canonicalFilePath();
            // A library listed by two Steam folders, or the same folder reached by two paths, is
            // read once.
            if (apps.isEmpty() || !librariesSeen.insert(apps).second) {
                continue;
            }
            const QStringList manifests =
                QDir(apps).entryList({QStringLiteral("appmanifest_*.acf")}, QDir::Files, QDir::Name);
            for (const QString& manifest : manifests) {
                const auto state = readKeyValues(apps + QLatin1Char('/') + manifest);
                const KeyValues* app = state ? state->child("AppState") : nullptr;
                if (!app) {
                    continue;
                }
                InstalledGame game{app->childValue("appid"), app->childValue("name")};
                // The first manifest of an app id wins, and a manifest with no appid is skipped.
                if (!game.appId.empty() && appIds.insert(game.appId).second) {
                    games.push_back(std::move(game));
                }
            }
        }
    }
    // The sort ignores case, so lowercase names do not all sort after capitalised ones.
    std::sort(games.begin(), games.end(), [](const InstalledGame& a, const InstalledGame& b) {
        return QString::fromStdString(a.name).compare(QString::fromStdString(b.name), Qt::CaseInsensitive) <
               0;
    });
    return games;
}
