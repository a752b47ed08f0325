/*
 * Keeps the profile library. The private folder is opened on first need, and the links file is
 * read as lines of a game and a profile separated by a tab. Each change reads the links, edits
 * them in memory and rewrites the whole file through the open folder. Profiles are copied in as
 * NAME.xml.
 */
#include "profile_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "xdg_folders.h"

namespace {

// One byte past the bound is read so that a larger file can be told apart and dropped entirely.
// The descriptor is closed here whether or not QFile opened it.
QByteArray readBounded(int descriptor, qint64 bound) {
    QByteArray bytes;
    if (QFile file; file.open(descriptor, QIODevice::ReadOnly)) {
        bytes = file.read(bound + 1);
    }
    close(descriptor);
    return bytes.size() > bound ? QByteArray() : bytes;
}

}  // namespace

QString ProfileLibrary::defaultFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config") + QStringLiteral("/profiles");
}

bool ProfileLibrary::validName(const std::string& name) {
    // Tab and newline are refused because they separate fields and lines in the links file; slash,
    // . and .. are refused because the name becomes a file name in the folder.
    return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
           name.find_first_of("\t\n\r/") == std::string::npos;
}

bool ProfileLibrary::open(QString& error) {
    if (!opened_) {
        opened_ = openPrivateFolder(folder_, error);
    }
    return opened_.has_value();
}

std::vector<GameLink> ProfileLibrary::links() const {
    std::vector<GameLink> links;
    // Until open() has succeeded there is no folder to read. links() then returns nothing rather
    // than opening it, being const.
    const int descriptor = opened_ ? opened_->openFile(QString::fromLatin1(kLinksFileName), O_RDONLY) : -1;
    if (descriptor < 0) {
        return links;
    }
    for (const QByteArray& line : readBounded(descriptor, kMaxLinksSize).split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        // A line without a tab gives tab -1 and is dropped by the check below, as is the empty
        // piece after the final newline. A line with a tab in first place names an empty game and
        // is dropped too.
        GameLink link{line.left(tab).toStdString(), line.mid(tab + 1).toStdString()};
        if (tab > 0 && validName(link.game) && validName(link.profile)) {
            links.push_back(std::move(link));
        }
    }
    return links;
}

bool ProfileLibrary::writeLinks(const std::vector<GameLink>& links, QString& error) {
    QByteArray bytes;
    for (const GameLink& link : links) {
        bytes += QByteArray::fromStdString(link.game + '\t' + link.profile + '\n');
    }
    if (!opened_->replaceFile(QString::fromLatin1(kLinksFileName), bytes)) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool ProfileLibrary::link(const GameLink& link, QString& error) {
    if (!open(error)) {
        return false;
    }
    std::vector<GameLink> links = this->links();
    // Removing the game's old link first keeps one link per game, and sorting by game keeps the
    // file's order stable across edits.
    std::erase_if(links, [&](const GameLink& l) { return l.game == link.game; });
    links.push_back(link);
    std::sort(links.begin(), links.end(),
              [](const GameLink& a, const GameLink& b) { return a.game < b.game; });
    return writeLinks(links, error);
}

bool ProfileLibrary::unlink(const std::string& game, QString& error) {
    if (!open(error)) {
        return false;
    }
    std::vector<GameLink> links = this->links();
    if (std::erase_if(links, [&](const GameLink& l) { return l.game == game; }) == 0) {
        error = QStringLiteral("No profile is linked to %1.").arg(QString::fromStdString(game));
        return false;
    }
    return writeLinks(links, error);
}

QString ProfileLibrary::profilePath(const std::string& name) const {
    return folder_ + QLatin1Char('/') + QString::fromStdString(name) + QStringLiteral(".xml");
}

std::optional<std::string> ProfileLibrary::addProfile(const QString& settingsFile, QString& error) {
    if (!open(error)) {
        return std::nullopt;
    }
    const QFileInfo source(settingsFile);
    const std::string name = QFile::encodeName(source.completeBaseName()).toStdString();
    if (!validName(name)) {
        error = QStringLiteral("%1 cannot name a profile.").arg(source.completeBaseName());
        return std::nullopt;
    }
    // Adding a profile from the library's own file would replace the file with itself, so the name
    // is returned without copying.
    if (source.canonicalFilePath() == QFileInfo(profilePath(name)).canonicalFilePath()) {
        return name;
    }
    QFile in(settingsFile);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return std::nullopt;
    }
    if (!opened_->replaceFile(QString::fromStdString(name) + QStringLiteral(".xml"), in.readAll())) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    return name;
}
