/*
 * Carries out `game`: opens the profile library in the context's profile folder and, by the first
 * word, links a game to a profile, removes a link, or lists the links. Any first word other than
 * add or remove lists. gameArguments is indexed without a size check, so it must hold the words
 * each subcommand reads.
 */
#include <QFile>

#include "exit_codes.h"
#include "profile_library.h"
#include "tunewell.h"

namespace {

// Turns a library path or error into bytes by the file-name encoding, for printing.
std::string text(const QString& qtext) {
    return QFile::encodeName(qtext).toStdString();
}

int addGame(ProfileLibrary& library, const std::string& game, const std::string& file,
            TerminalMessages& messages) {
    if (!ProfileLibrary::validName(game)) {
        messages.note("\"" + game + "\" cannot name a game: give its Steam app id or its executable's name.");
        return kExitUsage;
    }
    // Only a file the window would load becomes a profile.
    UnitSettings checked{Channel(0), Channel(1), Channel(2)};
    // An empty LoadSelection loads every item; the loaded settings are only a check and are thrown
    // away.
    if (!loadSettingsFile(QFile::decodeName(QByteArray::fromStdString(file)), checked, LoadSelection{},
                          messages)) {
        return kExitFileRefused;
    }
    QString error;
    const auto profile = library.addProfile(QFile::decodeName(QByteArray::fromStdString(file)), error);
    // A profile that could not be added and a link that could not be written are both told as a
    // library that cannot be written.
    if (!profile || !library.link({game, *profile}, error)) {
        messages.note("The profile library " + text(library.folder()) + " cannot be written: " + text(error));
        return kExitFileRefused;
    }
    return kExitSuccess;
}

}  // namespace

int gameCommand(TunewellContext& context, const CommandLine& line) {
    TerminalMessages messages(context.err, context.in);
    ProfileLibrary library(context.profileFolder);
    QString error;
    if (!library.open(error)) {
        messages.note("The profile library " + text(library.folder()) + " cannot be used: " + text(error));
        return kExitFileRefused;
    }
    const std::vector<std::string>& words = line.gameArguments;
    if (words[0] == "add") {
        return addGame(library, words[1], words[2], messages);
    }
    if (words[0] == "remove") {
        if (!library.unlink(words[1], error)) {
            messages.note(text(error));
            // A link that cannot be removed is told with the library's own text and counted as a
            // usage error.
            return kExitUsage;
        }
        return kExitSuccess;
    }
    const std::vector<GameLink> links = library.links();
    if (links.empty()) {
        // The hint goes to the error stream and the command still succeeds with nothing listed.
        messages.note("No game is linked to a profile yet: tunewell game add APPID|EXECUTABLE PROFILE.xml");
    }
    for (const GameLink& link : links) {
        // Each link on its own line: the game, two spaces, then the profile's path in the library.
        std::fprintf(context.out, "%s  %s\n", link.game.c_str(),
                     text(library.profilePath(link.profile)).c_str());
    }
    return kExitSuccess;
}
