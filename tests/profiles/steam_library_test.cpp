#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "key_values.h"
#include "steam_library.h"

namespace {

// A home folder made from the fixture's layouts, with the libraries' paths where they now are.
class SteamHome {
public:
    void add(const char* layout) {
        const QString from = QStringLiteral(TUNEWELL_TEST_DATA "/steam/") + QLatin1String(layout);
        QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString target = home.path() + source.mid(from.size());
            QDir().mkpath(QFileInfo(target).path());
            QFile in(source);
            QFile out(target);
            ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
            out.write(in.readAll().replace("@HOME@", QFile::encodeName(home.path())));
        }
    }
    // As Steam leaves it: ~/.steam/steam leads to the real folder.
    void linkSteamFolder() {
        QDir(home.path()).mkpath(QStringLiteral(".steam"));
        ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral(".local/share/Steam")),
                                home.filePath(QStringLiteral(".steam/steam"))));
    }

    QTemporaryDir home;
};

struct LayoutCase {
    const char* name;
    std::vector<const char*> layouts;
    bool steamLink;
    std::vector<InstalledGame> games;
};

TEST(SteamLibrary, FindsTheGamesOfEveryLibraryNativeAndFlatpak) {
    const LayoutCase cases[] = {
        {"none", {}, false, {}},
        // The damaged manifest and the library on a missing disk are passed over.
        {"native, two libraries",
         {"native"},
         true,
         {{"4242", "Gran Test 7"}, {"7777", "Rally \"Dirt\" Test"}}},
        {"flatpak", {"flatpak"}, false, {{"9999", "arcade Test"}}},
        {"both",
         {"native", "flatpak"},
         false,
         {{"9999", "arcade Test"}, {"4242", "Gran Test 7"}, {"7777", "Rally \"Dirt\" Test"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SteamHome home;
        for (const char* layout : c.layouts) {
            home.add(layout);
        }
        if (c.steamLink) {
            home.linkSteamFolder();
        }
        EXPECT_EQ(SteamLibrary::installedGames(SteamLibrary::steamFolders(home.home.path())), c.games);
    }
}

struct TextCase {
    const char* text;
    bool parsed;
};

TEST(KeyValues, RefusesTextThatIsNotWellFormed) {
    const TextCase cases[] = {
        {"\"a\" \"b\"", true},
        {"a { b c } // a comment", true},
        {"\"a\" \"b\" [$WIN32]", true},
        {"\"a\" {", false},
        {"\"a\" }", false},
        {"\"a\" \"b", false},
        {"\"a\"", false},
        {"{ }", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseKeyValues(c.text).has_value(), c.parsed);
    }
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) {
            text += "a {";
        }
        return text + std::string(static_cast<size_t>(depth), '}');
    };
    EXPECT_TRUE(parseKeyValues(nested(kMaxKeyValuesDepth - 1)));
    EXPECT_FALSE(parseKeyValues(nested(kMaxKeyValuesDepth))) << "nests too deep";
}

TEST(KeyValues, ReadsEscapesAndKeysInAnyCase) {
    const auto parsed = parseKeyValues("\"AppState\" { \"NAME\" \"C:\\\\Games\\\\\\\"X\\\"\" }");
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(parsed->child("appstate"));
    EXPECT_EQ(parsed->child("appstate")->childValue("name"), "C:\\Games\\\"X\"");
}

}  // namespace
