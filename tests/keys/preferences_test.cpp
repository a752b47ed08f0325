/*
 * Tests the preferences layer in three parts: encoding one adjustable parameter into a fixed
 * 23-byte key record, formatting and parsing the registry-export text that RegFileStore keeps on
 * disk, and Preferences, which copies the records and the GUI scale between an
 * AdjustableParameters table and a store. Loading goes value by value, so a damaged or mistyped
 * value costs only its own parameter, which keeps its default. Saving rewrites the parameters and
 * the scale while keeping values it does not own. The StoreFile fixture points a RegFileStore at a
 * file in a temporary directory, and MemoryPreferencesStore serves the tests that need no file.
 */
#include "preferences.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <functional>
#include <random>

#include "key_record.h"
#include "reg_file_store.h"

namespace {

// Every parameter built here has 10000 as its largest step, the only value expectSameParameter
// accepts.
AdjustableParameter parameterWith(KeyEventType type, KeyType dec, KeyType inc, int32_t step, bool show,
                                  bool sound) {
    return {type, dec, inc, step, show, sound, 10000};
}

// Compares the six stored fields; maxStep is not compared with expected but required to be 10000,
// so it is checked even when both sides came from the store.
void expectSameParameter(const AdjustableParameter& got, const AdjustableParameter& expected) {
    EXPECT_EQ(got.type, expected.type);
    EXPECT_EQ(got.decrease, expected.decrease);
    EXPECT_EQ(got.increase, expected.increase);
    EXPECT_EQ(got.step, expected.step);
    EXPECT_EQ(got.showOnOverlay, expected.showOnOverlay);
    EXPECT_EQ(got.playSound, expected.playSound);
    EXPECT_EQ(got.maxStep, 10000);
}

// A default-constructed table is the reference, so these checks follow whatever defaults
// AdjustableParameters has rather than fixed numbers.
void expectDefaults(const AdjustableParameters& table, KeyEventType type) {
    expectSameParameter(table.parameter(type), AdjustableParameters().parameter(type));
}

void expectAllDefaults(const AdjustableParameters& table) {
    // Walks every event type by index; the trace names the index that failed.
    for (int i = 0; i < kKeyEventTypeCount; ++i) {
        SCOPED_TRACE(i);
        expectDefaults(table, static_cast<KeyEventType>(i));
    }
}

// The record the stored form is described by: decrease Ctrl+F5, increase button 3 of controller
// 0002:0ABC, step 250, on the overlay, no sound.
const KeyRecord kExampleRecord = {0x00, 0x00, 0x00, 0x00, 0x74, 0x00, 0x00, 0x00, 0x04, 0xBC, 0x0A, 0x02,
                                  0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0xFA, 0x00, 0x00, 0x00, 0x01};
const AdjustableParameter kExample = parameterWith(EXP_THRL, KeyType::key(false, true, false, 0x74),
                                                   KeyType::button(0x00020ABC, 3), 250, true, false);

// Both directions are checked against the same fixed bytes, so a change to either the encoder or
// the decoder breaks this test.
TEST(KeyRecord, EncodesAndDecodesTheDescribedExample) {
    EXPECT_EQ(encodeKeyRecord(kExample), kExampleRecord);
    const auto decoded = decodeKeyRecord(EXP_THRL, kExampleRecord);
    ASSERT_TRUE(decoded);
    expectSameParameter(*decoded, kExample);
}

TEST(KeyRecord, RefusesRecordsOfAnotherLength) {
    // 0 is the empty case; 22 drops the last byte and 24 appends a zero, one on each side of the
    // only accepted length.
    for (size_t length : {0u, 22u, 24u}) {
        std::vector<uint8_t> bytes(kExampleRecord.begin(), kExampleRecord.end());
        bytes.resize(length);
        EXPECT_FALSE(decodeKeyRecord(EXP_THRL, bytes)) << length;
    }
}

// The seven parameters as a user might have set them, one field of each kind at an edge.
std::vector<AdjustableParameter> userSettings() {
    // Each event type appears once, so restoring the whole list fills the whole table; empty
    // KeyType() values and steps 0, 1, 9999, 10000 and 20000 cover the edges.
    return {
        parameterWith(MAXBRAKEFORCE, KeyType::key(false, false, true, 0x74),
                      KeyType::key(true, true, true, 0x35), 250, false, true),
        parameterWith(BRAKEOUTLIMIT, KeyType::button(0x00020ABC, 3), KeyType(), 0, true, false),
        parameterWith(EXP_THRL, KeyType(), KeyType(), 100, false, false),
        parameterWith(EXP_BRK, KeyType::key(true, false, false, 0x87), KeyType::button(0xFFFF1234, 31), 10000,
                      true, true),
        // A step larger than the largest one is kept as stored.
        parameterWith(EXP_CLT, KeyType::key(false, true, false, 'A'), KeyType::key(false, true, true, 'A'),
                      20000, false, true),
        parameterWith(OPCLT_UPDW, KeyType::button(1, 1), KeyType::button(1, 2), 1, true, true),
        parameterWith(OPCLT_LFRG, KeyType::key(false, false, false, 0x60), KeyType(), 9999, false, false),
    };
}

class StoreFile : public ::testing::Test {
protected:
    // The file sits in a subdirectory that a fresh temporary directory lacks, so a first save must
    // create the directory as well as the file.
    QString path() const { return dir.filePath(QStringLiteral("Quorvane/Tunewell.reg")); }

    // Writes the bytes exactly as given, with no encoding, so tests can place UTF-8, UTF-16 or
    // garbage.
    void writeFile(const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // A file of tests/data/keys/ in the preferences file's place.
    void writeFixture(const char* name) {
        QFile fixture(QStringLiteral(TUNEWELL_TEST_DATA "/keys/") + name);
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        writeFile(fixture.readAll());
    }

    // An empty array stands for a file that could not be opened, such as a missing one.
    QByteArray fileBytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// There is no explicit save: setGuiScale writes the whole table along with the scale, and a second
// Preferences then reads it back through the same store.
TEST_F(StoreFile, SavesAndLoadsEveryFieldOfTheSevenParameters) {
    AdjustableParameters saved;
    for (const auto& p : userSettings()) {
        saved.restore(p);
    }
    RegFileStore store(path());
    Preferences out(saved, store);
    out.setGuiScale(150);
    ASSERT_TRUE(QFile::exists(path())) << "setting the scale saves";

    AdjustableParameters loaded;
    Preferences in(loaded, store);
    in.load();
    for (const auto& p : userSettings()) {
        SCOPED_TRACE(p.type);
        expectSameParameter(loaded.parameter(p.type), p);
    }
    EXPECT_EQ(in.guiScale(), 150u);
}

TEST_F(StoreFile, WritesTheRegistryEditorsExportFormat) {
    AdjustableParameters table;
    table.restore(kExample);
    RegFileStore store(path());
    Preferences prefs(table, store);
    prefs.setGuiScale(100);
    const QByteArray bytes = fileBytes();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16LE with a byte order mark";
    const QString text = QStringDecoder(QStringConverter::Utf16LE)(bytes);
    EXPECT_TRUE(
        text.startsWith(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                       "[HKEY_CURRENT_USER\\Software\\Quorvane]\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n")));
    EXPECT_EQ(text.count(u'\n'), text.count(QStringLiteral("\r\n"))) << "every line ends in CR LF";
    // The scale 100 set above is written as an eight-digit hex dword, 0x64 being 100.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n\"GUI_SCALE\"=dword:00000064\r\n")));
    // Hex lines wrapped where the registry editor wraps them, 80 characters at most.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\r\n\"Key_EXP_THRL\"=hex:00,00,00,00,74,00,00,00,04,bc,0a,02,00,03,00,00,00,01,fa,00,\\\r\n"
        "  00,00,01\r\n")))
        << text.toStdString();
    // MAXBRAKEFORCE was never restored, yet its default record is written, since a save writes
    // every parameter.
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\r\n\"Key_MAXBRAKEFORCE\"=hex:00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,\\\r\n"
        "  64,00,00,00,03\r\n")))
        << text.toStdString();
}

// With 60 bytes the first line holds 22 values after the name, 0x00 to 0x15, and each following
// line holds 25 after its two-space indent, 0x16 to 0x2e and then the last 13; a value of type 0xB
// is written as hex(b) with its raw bytes.
TEST(RegFileStore, WrapsLongHexValuesAsTheRegistryEditorDoes) {
    std::vector<uint8_t> bytes(60);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    const QString text = formatRegText({{"Data", StoreValue::binary(bytes)}, {"Type", {0xB, {1, 2}}}});
    EXPECT_TRUE(text.contains(QStringLiteral(
        "\r\n\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
        "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\r\n"
        "  2f,30,31,32,33,34,35,36,37,38,39,3a,3b\r\n"
        "\"Type\"=hex(b):01,02\r\n")))
        << text.toStdString();
}

// Each damaged value leaves only its own parameter at its default, and the intact ones around it
// still load; OPCLT_LFRG also shows that a step of 20000, above the largest, is kept as read.
TEST_F(StoreFile, TakesEachWellFormedValueOfADamagedFileAndKeepsOthersOnSave) {
    writeFixture("damaged.reg");

    AdjustableParameters table;
    RegFileStore store(path());
    Preferences prefs(table, store);
    prefs.load();
    expectSameParameter(table.parameter(MAXBRAKEFORCE),
                        parameterWith(MAXBRAKEFORCE, kExample.decrease, kExample.increase, 250, true, false));
    expectDefaults(table, BRAKEOUTLIMIT);  // 22 bytes
    expectDefaults(table, EXP_THRL);       // 24 bytes
    expectDefaults(table, EXP_BRK);        // only under another key
    expectDefaults(table, EXP_CLT);        // a string
    expectDefaults(table, OPCLT_UPDW);     // not hexadecimal
    expectSameParameter(table.parameter(OPCLT_LFRG),
                        parameterWith(OPCLT_LFRG, KeyType::key(true, true, true, '1'),
                                      KeyType::key(false, false, true, '2'), 20000, false, true));
    EXPECT_EQ(prefs.guiScale(), 0u) << "a scale stored as text is not a number";

    // The save keeps the value it does not know, writes GUI_SCALE with the loaded 0, and writes
    // MAXBRAKEFORCE back as the example record.
    ASSERT_TRUE(prefs.save());
    const auto values = store.readKey();
    ASSERT_TRUE(values);
    EXPECT_EQ(values->at("Left by someone else"), StoreValue::dword(42));
    EXPECT_EQ(values->at("GUI_SCALE"), StoreValue::dword(0));
    EXPECT_EQ(values->at("Key_MAXBRAKEFORCE").data,
              std::vector<uint8_t>(kExampleRecord.begin(), kExampleRecord.end()));
}

TEST_F(StoreFile, ReadsAFileTheRegistryEditorExported) {
    // The editor's exact layout: a header, CRLF line ends and a trailing blank line, encoded below
    // as UTF-16LE after a byte order mark.
    const QString exported = QStringLiteral(
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quorvane]\r\n"
        "\"GUI_SCALE\"=dword:00000078\r\n\r\n");
    QByteArray utf16("\xFF\xFE");
    // size() counts UTF-16 code units, so the byte length is twice it.
    utf16.append(reinterpret_cast<const char*>(exported.utf16()), exported.size() * 2);
    writeFile(utf16);
    AdjustableParameters table;
    RegFileStore store(path());
    Preferences prefs(table, store);
    prefs.load();
    // dword values are read as hexadecimal, so 00000078 gives 120.
    EXPECT_EQ(prefs.guiScale(), 120u);
}

TEST_F(StoreFile, AGarbageFileLoadsNothingAndIsReplacedOnSave) {
    // A fixed seed makes the garbage the same on every run.
    std::mt19937 random(7);
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i) {
        garbage.append(static_cast<char>(random()));
    }
    // Garbage that looks like the key and a value half-way.
    garbage.append(
        "\n[HKEY_CURRENT_USER\\Software\\Quorvane]\n\"Key_EXP_BRK\"=hex:0\xff,\n\"GUI_SCALE\"=dword:\n");
    writeFile(garbage);

    AdjustableParameters table;
    RegFileStore store(path());
    Preferences prefs(table, store);
    prefs.load();
    // Neither the half-written hex value nor the empty dword loads, so every parameter stays at
    // its default and the scale at 0.
    expectAllDefaults(table);
    EXPECT_EQ(prefs.guiScale(), 0u);
    // The changed step must survive a save over the garbage and a fresh load.
    table.setStep(EXP_BRK, 300);
    ASSERT_TRUE(prefs.save());
    AdjustableParameters again;
    Preferences(again, store).load();
    EXPECT_EQ(again.parameter(EXP_BRK).step, 300);
}

// A missing file is not an error: load keeps the defaults, and a save creates both the directory
// and the file.
TEST_F(StoreFile, AMissingFileKeepsTheDefaultsAndIsCreatedOnSave) {
    AdjustableParameters table;
    RegFileStore store(path());
    Preferences prefs(table, store);
    prefs.load();
    expectAllDefaults(table);
    EXPECT_EQ(prefs.guiScale(), 0u);
    EXPECT_TRUE(prefs.save());
    EXPECT_TRUE(QFile::exists(path()));
}

TEST_F(StoreFile, APlaceThatCannotBeWrittenChangesNothing) {
    // A directory cannot be made under a regular file, whoever runs the test.
    writeFile("not a directory");
    // A path below a regular file: its directory cannot be created, so every save to it must fail.
    const QString underFile = path() + QStringLiteral("/Quorvane/Tunewell.reg");
    AdjustableParameters table;
    table.restore(kExample);
    RegFileStore store(underFile);
    Preferences prefs(table, store);
    EXPECT_FALSE(prefs.save());
    // A failed save leaves the in-memory state as set, and setting the scale still takes effect
    // even though its save fails too.
    prefs.setGuiScale(120);
    EXPECT_EQ(prefs.guiScale(), 120u);
    expectSameParameter(table.parameter(EXP_THRL), kExample);
    // The regular file in the way is left untouched.
    EXPECT_EQ(fileBytes(), "not a directory");
}

// Read at start-up: none of these may hold the start or take the memory, and none is replaced
// by a poorer file.
TEST_F(StoreFile, AFileThatCannotOrMustNotBeReadIsLeftAlone) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path()).absolutePath()));
    // Each case puts something other than a readable file at the path: a directory holding a copy
    // of damaged.reg, a FIFO, which blocks an ordinary open for reading until a writer appears,
    // and a regular file one byte over kMaxPreferencesFileSize.
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        // A directory where the file belongs cannot be read as one, whoever runs the test.
        {"directory",
         [&] {
             ASSERT_TRUE(QDir().mkpath(path()));
             ASSERT_TRUE(
                 QFile::copy(QStringLiteral(TUNEWELL_TEST_DATA "/keys/damaged.reg"), path() + "/inside.reg"));
         }},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path()).constData(), 0600), 0); }},
        {"over the bound",
         [&] {
             QFile fixture(QStringLiteral(TUNEWELL_TEST_DATA "/keys/damaged.reg"));
             ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
             QByteArray bytes = fixture.readAll();
             // Pads with newlines to one byte over kMaxPreferencesFileSize, so the file is still
             // valid text but larger than the bound.
             bytes += QByteArray(kMaxPreferencesFileSize - bytes.size() + 1, '\n');
             writeFile(bytes);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left, whether a directory or a file, before the next one
        // is made.
        QDir(path()).removeRecursively();
        QFile::remove(path());
        c.make();
        const QFileInfo before(path());
        RegFileStore store(path());
        // readKey gives nothing for each case, and load then keeps the defaults.
        EXPECT_FALSE(store.readKey());
        AdjustableParameters table;
        Preferences prefs(table, store);
        prefs.load();
        expectDefaults(table, MAXBRAKEFORCE);
        // The save must refuse as well, so the place is left as found; the checks below compare
        // its kind and size before and after.
        EXPECT_FALSE(prefs.save());
        const QFileInfo after(path());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.size(), before.size());
        // inside.reg exists only in the directory case, and it must survive the refused save.
        EXPECT_EQ(QFile::exists(path() + "/inside.reg"), before.isDir());
    }
}

struct ValueCase {
    const char* name;
    StoreValue value;
};

// EXP_BRK and GUI_SCALE both get each bad value, while every other parameter gets the intact
// record with step 250, so only EXP_BRK may fall back to its default.
TEST(Preferences, IgnoresAValueOfTheWrongTypeOrLengthAndLoadsTheOthers) {
    const std::vector<uint8_t> record(kExampleRecord.begin(), kExampleRecord.end());
    auto resized = [&](size_t n) {
        auto r = record;
        r.resize(n, 0x01);
        return r;
    };
    // The last case has the right length but type 7, so the type must be checked as well as the
    // length.
    const ValueCase cases[] = {
        {"22 bytes", StoreValue::binary(resized(22))},
        {"24 bytes", StoreValue::binary(resized(24))},
        {"a string", StoreValue::string("0000000074000000")},
        {"a dword", StoreValue::dword(250)},
        {"23 bytes of another type", {7, record}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPreferencesStore store;
        store.values.emplace();
        for (int i = 0; i < kKeyEventTypeCount; ++i) {
            (*store.values)[keyRecordName(static_cast<KeyEventType>(i))] = StoreValue::binary(record);
        }
        (*store.values)["Key_EXP_BRK"] = c.value;
        (*store.values)["GUI_SCALE"] = c.value;
        AdjustableParameters table;
        Preferences prefs(table, store);
        prefs.load();
        for (int i = 0; i < kKeyEventTypeCount; ++i) {
            const auto type = static_cast<KeyEventType>(i);
            SCOPED_TRACE(type);
            if (type == EXP_BRK) {
                expectDefaults(table, type);
            } else {
                EXPECT_EQ(table.parameter(type).step, 250);
            }
        }
        // The expected scale follows StoreValue::toDword, with 0 where it gives nothing, so the
        // loader and toDword must agree on which values are numbers.
        EXPECT_EQ(prefs.guiScale(), c.value.toDword().value_or(0));
    }
}

// load fills the table without firing its notify callbacks, yet still sets both the scale and the
// parameter.
TEST(Preferences, LoadingSendsNoNotification) {
    MemoryPreferencesStore store;
    store.values =
        StoreValues{{"Key_EXP_THRL", StoreValue::binary({kExampleRecord.begin(), kExampleRecord.end()})},
                    {"GUI_SCALE", StoreValue::dword(80)}};
    AdjustableParameters table;
    int notified = 0;
    table.addNotifyCallback([&](const AdjustableParameter&, AdjustmentReason) { ++notified; });
    Preferences prefs(table, store);
    prefs.load();
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(prefs.guiScale(), 80u);
    expectSameParameter(table.parameter(EXP_THRL), kExample);
}

// A relative XDG_CONFIG_HOME is treated like an unset one, falling back to .config under the home
// directory; the variable is put back afterwards, or left unset if it was unset.
TEST(RegFileStore, FindsItsFileUnderTheUsersConfigurationDirectory) {
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/somewhere/config");
    EXPECT_EQ(RegFileStore::defaultPath(), "/somewhere/config/Quorvane/Tunewell.reg");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(RegFileStore::defaultPath(), QDir::homePath() + "/.config/Quorvane/Tunewell.reg");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(RegFileStore::defaultPath(), QDir::homePath() + "/.config/Quorvane/Tunewell.reg");
    if (!saved.isNull()) {
        qputenv("XDG_CONFIG_HOME", saved);
    }
}

// Covers empty and 300-byte binaries, a 100-character name, quotes and backslashes in names and
// strings, a newline in a string, type 0xB and a name with a byte order mark; the map must come
// back equal, so the format has to escape whatever it writes.
TEST(RegFileStore, ReadsBackEveryValueItWrites) {
    std::vector<uint8_t> longBytes(300);
    for (size_t i = 0; i < longBytes.size(); ++i) {
        longBytes[i] = static_cast<uint8_t>(i * 7);
    }
    const StoreValues values = {
        {"binary", StoreValue::binary({0x00, 0xFF, 0x10})},
        {"empty binary", StoreValue::binary({})},
        {"long binary", StoreValue::binary(longBytes)},
        {std::string(100, 'n'), StoreValue::binary({1, 2, 3, 4, 5})},
        {"dword", StoreValue::dword(0xDEADBEEF)},
        {"text", StoreValue::string("C:\\path with \"quotes\"\\")},
        {"two lines", StoreValue::string("first\nsecond")},
        {"other type", {0xB, {1, 2, 3, 4, 5, 6, 7, 8}}},
        {"name with \"quotes\" and \\", StoreValue::dword(1)},
        // A name that starts with a byte order mark is another name than the one without it.
        {"\xEF\xBB\xBFGUI_SCALE", StoreValue::dword(2)},
        {"GUI_SCALE", StoreValue::dword(3)},
    };
    EXPECT_EQ(parseRegText(formatRegText(values)), values);
}

struct DamageCase {
    const char* what;
    const char* lines;
    StoreValues expected;
};

// A damaged value is dropped on its own: it never takes the next value or key header with it.
TEST(RegFileStore, ADamagedValueCostsNothingAroundIt) {
    const StoreValue hundred = StoreValue::dword(100);
    // A trailing backslash carries a hex value onto the next line. A line that is not an indented
    // hex continuation ends the value and is read on its own. A header for another key ends this
    // key, so the second case yields nothing.
    const DamageCase cases[] = {
        {"bad hex, then a value",
         "\"a\"=hex:zz,\\\n\"GUI_SCALE\"=dword:00000064\n",
         {{"GUI_SCALE", hundred}}},
        {"good hex, then another key's header",
         "\"a\"=hex:00,\\\n[HKEY_CURRENT_USER\\Software\\Other]\n\"GUI_SCALE\"=dword:00000064\n",
         {}},
        {"good hex, then a value",
         "\"a\"=hex:00,\\\n\"GUI_SCALE\"=dword:00000064\n",
         {{"GUI_SCALE", hundred}}},
        {"good hex, then a blank line",
         "\"a\"=hex:00,\\\n\n\"GUI_SCALE\"=dword:00000064\n",
         {{"GUI_SCALE", hundred}}},
        {"bad hex on the next line",
         "\"a\"=hex:00,\\\n  zz,01\n\"GUI_SCALE\"=dword:00000064\n",
         {{"GUI_SCALE", hundred}}},
        {"a backslash at the end of the file",
         "\"GUI_SCALE\"=dword:00000064\n\"a\"=hex:00,\\",
         {{"GUI_SCALE", hundred}}},
        {"wrapped over three lines",
         "\"a\"=hex:00,\\\r\n  01,\\\r\n  02\r\n\"GUI_SCALE\"=dword:00000064\r\n",
         {{"a", StoreValue::binary({0, 1, 2})}, {"GUI_SCALE", hundred}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text =
            QStringLiteral("[HKEY_CURRENT_USER\\Software\\Quorvane]\n") + QString::fromUtf8(c.lines);
        // The lines end in LF alone, so the parser must accept LF as well as CRLF.
        EXPECT_EQ(parseRegText(text), c.expected);
    }
}

// The registry ignores the case of value names as it does of key names.
TEST_F(StoreFile, MatchesValueNamesWithoutRegardToCase) {
    // Lowercase key and value names still load, from a file that has neither the editor's header
    // line nor UTF-16.
    writeFile(
        "[HKEY_CURRENT_USER\\SOFTWARE\\quorvane]\n"
        "\"gui_scale\"=dword:00000064\n"
        "\"key_exp_thrl\"=hex:00,00,00,00,74,00,00,00,04,bc,0a,02,00,03,00,00,00,01,fa,00,00,00,01\n");
    AdjustableParameters table;
    RegFileStore store(path());
    Preferences prefs(table, store);
    prefs.load();
    EXPECT_EQ(prefs.guiScale(), 100u);
    expectSameParameter(table.parameter(EXP_THRL), kExample);

    prefs.setGuiScale(120);
    const auto values = store.readKey();
    ASSERT_TRUE(values);
    // The lowercase values are replaced by one record per parameter and GUI_SCALE in their own
    // case, leaving kKeyEventTypeCount + 1 values.
    EXPECT_EQ(values->size(), kKeyEventTypeCount + 1u) << "a save replaces the values, whatever their case";
    EXPECT_EQ(values->at("GUI_SCALE"), StoreValue::dword(120));
}

struct NameCase {
    const char* a;
    const char* b;
    bool sameName;
};

// ValueNameLess ignores case, also outside ASCII, but counts every other character, a leading byte
// order mark or a trailing space included; StoreValues orders by it, so two equal names share one
// map entry.
TEST(ValueNames, CompareAsTheRegistryDoesEveryCharacterCounting) {
    const NameCase cases[] = {
        {"GUI_SCALE", "gui_scale", true},
        {"Note", "NOTE", true},
        {"\xC3\xA4rger", "\xC3\x84RGER", true},  // ärger, ÄRGER
        {"\xEF\xBB\xBFNote", "\xEF\xBB\xBFnote", true},
        {"\xEF\xBB\xBFNote", "Note", false},
        {"\xEF\xBB\xBFGUI_SCALE", "GUI_SCALE", false},
        {"Note", "Note ", false},
        {"Note", "Not", false},
    };
    const ValueNameLess less;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        // Two names are the same when neither orders before the other.
        EXPECT_EQ(!less(c.a, c.b) && !less(c.b, c.a), c.sameName);
        const StoreValues both = {{c.a, StoreValue::dword(1)}, {c.b, StoreValue::dword(2)}};
        EXPECT_EQ(both.size(), c.sameName ? 1u : 2u);
    }
}

// byte_order_mark_names.reg holds Note both with and without a mark, and a GUI_SCALE of 150 behind
// a mark; that value must neither set the scale nor be overwritten by a save.
TEST_F(StoreFile, ANameWithAByteOrderMarkIsAnotherValue) {
    writeFixture("byte_order_mark_names.reg");
    AdjustableParameters table;
    RegFileStore store(path());
    Preferences prefs(table, store);
    prefs.load();
    EXPECT_EQ(prefs.guiScale(), 0u) << "\"\\uFEFFGUI_SCALE\" set the overlay's scale";
    expectAllDefaults(table);

    const auto read = store.readKey();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 4u);
    EXPECT_EQ(read->at("Note"), StoreValue::string("without"));
    EXPECT_EQ(read->at("\xEF\xBB\xBFNote"), StoreValue::string("with a mark"));

    prefs.setGuiScale(120);
    const auto saved = store.readKey();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->at("GUI_SCALE"), StoreValue::dword(120));
    EXPECT_EQ(saved->at("\xEF\xBB\xBFGUI_SCALE"), StoreValue::dword(150)) << "a save overwrote another name";
    EXPECT_EQ(saved->at("\xEF\xBB\xBFNote"), StoreValue::string("with a mark"));
    // The four values read stay, joined by one record per parameter and the plain GUI_SCALE.
    EXPECT_EQ(saved->size(), 4u + kKeyEventTypeCount + 1u);
}

}  // namespace
