/*
 * Runs runTunewell in process against simulated HID units, and sometimes a window served on
 * another thread, and checks exit codes, the text on standard output and standard error, and the
 * frames each simulated unit received. The Tunewell fixture rebuilds the simulated environment on
 * each plug call, sends the command's streams to temporary files read back by run, and has helpers
 * that seed a unit's settings, compare them and filter received frames by command code. Tests that
 * must act while a command is going set context.commandStarted, and there they unplug units, close
 * the window or send themselves SIGINT as Ctrl-C. StandInWindow answers the remote requests so
 * that run, list and get can go through a window. GameLinks adds a profile folder for the game
 * commands.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "exit_codes.h"
#include "firmware_image.h"
#include "hid_environment.h"
#include "raw_connection.h"
#include "remote_server.h"
#include "report_codec.h"
#include "settings_file.h"
#include "tunewell.h"
#include "unit_access.h"
#include "wait_until.h"

namespace {

// The result of one run: the exit code, which stays -1 until runTunewell returns, and the whole
// text written to standard output and to standard error.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a stream back from its start after runTunewell wrote to it, then closes it, so the caller
// must not use the FILE afterwards. The rewind is needed because the position sits at the end of
// what was written, and reading from there would give nothing.
std::string readAll(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char buffer[4096];
    // fread returns 0 at end of file or on error, which ends the loop; a shorter read before that
    // just appends fewer bytes.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, file)) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}

// Gives an empty array when the file is missing or cannot be opened, so two missing files compare
// equal; tests that care whether a file exists check that separately.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Spins the event loop until the condition holds; false when the bound passed first.
bool processEventsUntil(const std::function<bool()>& condition,
                        std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Checks once more after the deadline, so a condition that became true during the last
            // wait still counts as met.
            return condition();
        }
        // Handles pending events for up to 10 ms per pass before the condition is checked again,
        // so queued work such as unit I/O on this thread can move forward while the caller waits.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Settings a unit would not have by itself, one curve of each kind.
UnitSettings customSettings() {
    // Index 0, 1 and 2 line up with kClutch, kBrake and kThrottle elsewhere in these tests, which
    // compare unitChannel(kBrake) with element [1] and so on.
    UnitSettings s{Channel(0), Channel(1), Channel(2)};
    s[0].DeadZoneMin = 250;
    s[0].DeadZoneMax = 9000;
    s[0].CalcType = Exponential;
    // The exponent is written as an offset of 1500 from kExponentZero.
    s[0].Exponent = kExponentZero + 1500;
    s[1].DeadZoneMin = 120;
    s[1].DeadZoneMax = 3000;
    s[1].BrakeOutputLimit = 800;
    s[1].CalcType = OnePoint;
    s[1].OnePointValue = 640;
    s[1].OnePointOffset = 300;
    // The throttle keeps its default DeadZoneMin, and only its maximum and its nine-point curve
    // differ from a fresh channel.
    s[2].DeadZoneMax = 10000;
    s[2].CalcType = MultiPoint;
    s[2].MultiPointArray = {50, 150, 250, 350, 450, 550, 650, 750, 850};
    return s;
}

// Fixture that owns a temporary directory, the simulated HID environment and the context handed to
// runTunewell. SetUp plugs one unit, so most tests work on the single unit with serial 01A2.
class Tunewell : public ::testing::Test {
protected:
    void SetUp() override {
        // Started in the background of a script, the tests inherit SIGINT ignored, and tunewell
        // keeps an ignored signal ignored: the Ctrl-C they send themselves would never come.
        std::signal(SIGINT, SIG_DFL);
        // One unit by default; tests that need two units or none call plug again, which replaces
        // the whole environment.
        plug(1);
    }

    // Replaces the environment, so units from an earlier plug and every frame they received are
    // gone. context.backend must follow each replacement, because runTunewell reaches units only
    // through it.
    void plug(int units) {
        environment = HidEnvironment::simulated(units, 200);
        context.backend = environment.backend;
        // The run state folder lies inside the test's temporary directory, so the lock, run list
        // and kept settings of one test never reach another.
        context.runDirectory = dir.filePath(QStringLiteral("run"));
    }

    // Each call opens fresh temporary streams, because readAll closed the previous ones. Standard
    // input is /dev/null and never a terminal, which FirmwareAsksAndWithoutATerminalGoesNoFurther
    // relies on.
    Outcome run(const std::vector<std::string>& arguments) {
        context.out = std::tmpfile();
        context.err = std::tmpfile();
        std::FILE* in = std::fopen("/dev/null", "r");
        context.in = in;
        Outcome outcome;
        // commandStarted callbacks run before this call returns, which is why they can watch
        // context.out and context.err with ftell while the command is still going.
        outcome.exitCode = runTunewell(arguments, context);
        outcome.out = readAll(context.out);
        outcome.err = readAll(context.err);
        // Standard input is closed only after both outputs have been read back.
        std::fclose(in);
        return outcome;
    }

    // The run state folder as the runs make it, empty: only a private folder is used.
    bool freshRunDirectory() const {
        // Removes what an earlier case left, so each case starts with no lock, no run list and no
        // kept settings. The result is false when the folder could not be made or restricted to
        // its owner, and callers ASSERT on it.
        QDir(context.runDirectory).removeRecursively();
        return QDir().mkpath(context.runDirectory) &&
               QFile::setPermissions(context.runDirectory,
                                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The same path given as std::string for command arguments and as QString for Qt file calls;
    // the name may hold subfolders, as in no/such/folder/got.xml.
    std::string path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    QString qpath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // at() throws for an index past the units plugged, so a test that reaches for unit 2 after
    // plug(1) fails loudly instead of reading other memory.
    SimulatedUnit& unit(size_t i = 0) { return *environment.simulatedUnits.at(i); }
    // Seeds the unit directly, one channel at a time, each at the index it carries.
    void setUnitSettings(const UnitSettings& settings, size_t i = 0) {
        for (const Channel& c : settings) {
            unit(i).setUnitChannel(c);
        }
    }
    // True only when every given channel matches the unit's live channel of the same index by
    // sameSettings; an empty set would count as a match.
    bool unitHas(const UnitSettings& settings, size_t i = 0) {
        return std::all_of(settings.begin(), settings.end(),
                           [&](const Channel& c) { return unit(i).unitChannel(c.index()).sameSettings(c); });
    }
    // Codes of the frames the unit received that change or store its settings or firmware.
    std::vector<uint8_t> changingFrames(size_t i = 0) {
        // Byte 1 of a frame holds the command code. Reads such as LOADCONFIG are left out, so an
        // empty result proves that nothing changed, stored or flashed the unit.
        std::vector<uint8_t> codes;
        for (const HidFrame& frame : unit(i).receivedFrames()) {
            if (frame[1] == CMD_SETCONFIG || frame[1] == CMD_SAVECONFIG || frame[1] == CMD_UPDATESTART ||
                frame[1] == CMD_UPDATEDATA) {
                codes.push_back(frame[1]);
            }
        }
        return codes;
    }
    // Copies kConfigPayloadSize bytes from byte 1, so each entry starts with the command code;
    // that is the form encodeConfig gives, which lets GetThenApplyRoundTripsExactly compare the
    // two lists directly.
    std::vector<std::vector<uint8_t>> configFramesReceived(size_t i = 0) {
        std::vector<std::vector<uint8_t>> frames;
        for (const HidFrame& frame : unit(i).receivedFrames()) {
            if (frame[1] == CMD_SETCONFIG) {
                frames.emplace_back(frame.begin() + 1, frame.begin() + 1 + kConfigPayloadSize);
            }
        }
        return frames;
    }
    // An ASSERT inside a void helper only leaves the helper and not the test. WriteOnly truncates
    // a file that is already there.
    void writeFile(const char* name, const QByteArray& bytes) {
        QFile file(qpath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Writes with the library's save function and a sink that answers Ok to every message, giving
    // the bytes a user's save from the window would give.
    void saveSettings(const char* name, const UnitSettings& s) {
        RecordingSink sink;
        ASSERT_TRUE(saveKorvixSettings(qpath(name), s[0], s[1], s[2], sink));
    }

    // It records nothing, whatever its name says: each message is answered Ok and dropped.
    struct RecordingSink : MessageSink {
        MessageAnswer showMessage(const std::string&, const std::string&, MessageButtons) override {
            return MessageAnswer::Ok;
        }
    };

    // Holds every file a test writes and the run folder, and is removed together with the fixture.
    QTemporaryDir dir;
    // Replaced on each plug; tests reach units through simulatedUnits and plug or unplug them
    // through simulatedBackend.
    HidEnvironment environment;
    // Carried over between runs within one test, so commandStarted, windowSocket and profileFolder
    // set once stay set for every later run until a test changes them.
    TunewellContext context;
};

// Two units are listed in plug order by index, with serial number, version and build date, and
// standard error stays empty.
TEST_F(Tunewell, ListShowsEveryUnitAsTheFirmwareInformationDoes) {
    plug(2);
    const Outcome outcome = run({"list"});
    EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
    EXPECT_EQ(outcome.out,
              "1  SN: 01A2  Version: 23  Build date: 2019/3/7\n"
              "2  SN: 01A3  Version: 23  Build date: 2019/3/7\n");
    EXPECT_EQ(outcome.err, "");
    // The stop report is written as tunewell lets go; the unit reads it in its own time.
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(waitUntil([&] { return unit(i).stopFrameReceived(); })) << "the unit got no stop report";
        // Listing only reads, so neither unit may get a frame that changes its settings or
        // firmware.
        EXPECT_TRUE(changingFrames(i).empty());
    }
}

TEST_F(Tunewell, GetWritesWhatSaveSettingsToFileWritesAndChangesNothing) {
    const UnitSettings custom = customSettings();
    setUnitSettings(custom);
    const Outcome outcome = run({"get", path("got.xml")});
    ASSERT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
    // The window saves the channels as the unit reported them; the unit reports only the curve in use.
    UnitSettings reported{Channel(0), Channel(1), Channel(2)};
    // Each custom channel goes through the LOADCONFIG answer format and back, so it ends up as the
    // unit would report it.
    for (Channel& c : reported) {
        // The encoded bytes are copied into a zero-filled Payload, because decodeConfig takes a
        // whole payload.
        decodeConfig(c, [&] {
            Payload p{};
            const auto bytes = encodeConfig(custom[static_cast<size_t>(c.index())], CMD_LOADCONFIG);
            std::copy(bytes.begin(), bytes.end(), p.begin());
            return p;
        }());
    }
    saveSettings("window.xml", reported);
    EXPECT_EQ(fileBytes(qpath("got.xml")), fileBytes(qpath("window.xml")));
    // With - as the file name, get writes to standard output, and the bytes there must equal the
    // same file.
    EXPECT_EQ(QByteArray::fromStdString(run({"get", "-"}).out), fileBytes(qpath("window.xml")));
    // Neither of the two gets changed or stored anything on the unit.
    EXPECT_TRUE(changingFrames().empty());
}

TEST_F(Tunewell, GetThenApplyRoundTripsExactly) {
    const UnitSettings custom = customSettings();
    setUnitSettings(custom);
    // The first file is read from a unit that holds the custom settings.
    ASSERT_EQ(run({"get", path("first.xml")}).exitCode, kExitSuccess);
    // The unit is reset to defaults, so the apply has to carry every value itself.
    setUnitSettings({Channel(0), Channel(1), Channel(2)});

    const Outcome applied = run({"apply", path("first.xml")});
    ASSERT_EQ(applied.exitCode, kExitSuccess) << applied.err;
    EXPECT_TRUE(unitHas(custom));
    // Exactly one SETCONFIG per channel, in channel order 0, 1, 2, each equal to encodeConfig of
    // the custom channel; an extra or reordered frame fails the comparison.
    std::vector<std::vector<uint8_t>> expected;
    for (const Channel& c : custom) {
        expected.push_back(encodeConfig(c));
    }
    EXPECT_EQ(configFramesReceived(), expected);
    EXPECT_FALSE(unit().savedChannel(kBrake).sameSettings(custom[kBrake]));  // not stored without --store

    ASSERT_EQ(run({"get", path("second.xml")}).exitCode, kExitSuccess);
    // Reading back after the apply gives the same bytes, so nothing was lost or altered on the way
    // through the unit.
    EXPECT_EQ(fileBytes(qpath("second.xml")), fileBytes(qpath("first.xml")));
}

// With --store, every channel's saved settings match the file, and standard error carries the
// message the window shows after a store.
TEST_F(Tunewell, ApplyStoreKeepsTheSettingsInTheUnit) {
    saveSettings("custom.xml", customSettings());
    const Outcome outcome = run({"apply", "--store", path("custom.xml")});
    ASSERT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
    for (const Channel& c : customSettings()) {
        EXPECT_TRUE(unit().savedChannel(c.index()).sameSettings(c)) << c.index();
    }
    EXPECT_NE(outcome.err.find("Settings successfully saved to Pedal"), std::string::npos);
}

struct OnlyCase {
    // --only's value: comma-separated pedal or pedal.choice names, taken regardless of case, as
    // the last case shows.
    const char* only;
    // Which fields end up from the file: clutch start, brake max force, brake limit, throttle curve.
    bool clutchStart, brakeMaxForce, brakeLimit, throttleCurve;
};

// Worked case: --only brake takes both the maximum force and the output limit but leaves clutch
// and throttle, while brake.maximum-brake-force alone takes only the brake DeadZoneMax.
TEST_F(Tunewell, ApplyOnlyTakesTheNamedChoicesOfTheLoadFilter) {
    const OnlyCase cases[] = {
        {"brake.maximum-brake-force", false, true, false, false},
        {"brake", false, true, true, false},
        {"clutch.startpoint-deadzone,throttle.adjusment", true, false, false, true},
        {"BRAKE.Brake-Output-Limit", false, false, true, false},
    };
    saveSettings("custom.xml", customSettings());
    const UnitSettings defaults{Channel(0), Channel(1), Channel(2)};
    const UnitSettings custom = customSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.only);
        // Reset before each case, so a value taken in an earlier case cannot pass for one taken
        // now.
        setUnitSettings(defaults);
        ASSERT_EQ(run({"apply", "--only", c.only, path("custom.xml")}).exitCode, kExitSuccess);
        EXPECT_EQ(unit().unitChannel(kClutch).DeadZoneMin,
                  (c.clutchStart ? custom : defaults)[0].DeadZoneMin);
        // The clutch DeadZoneMax is named by no case, so it must stay at its default even when
        // clutch.startpoint-deadzone is taken.
        EXPECT_EQ(unit().unitChannel(kClutch).DeadZoneMax, defaults[0].DeadZoneMax);
        EXPECT_EQ(unit().unitChannel(kBrake).DeadZoneMax,
                  (c.brakeMaxForce ? custom : defaults)[1].DeadZoneMax);
        EXPECT_EQ(unit().unitChannel(kBrake).BrakeOutputLimit,
                  (c.brakeLimit ? custom : defaults)[1].BrakeOutputLimit);
        // The throttle curve is judged by CalcType alone.
        EXPECT_EQ(unit().unitChannel(kThrottle).CalcType, (c.throttleCurve ? custom : defaults)[2].CalcType);
    }
}

struct BadInputCase {
    const char* name;
    std::vector<std::string> arguments;  // "FILE" stands for the fixture's path
    QByteArray content;                  // written to the fixture unless empty
    int exitCode;
    // Looked for as a substring of standard error; an empty string is found in any text, so those
    // cases check only the exit code.
    const char* errorPart;
};

TEST_F(Tunewell, BadInputIsRefusedBeforeAnythingIsSent) {
    // Valid opening and closing tags with kMaxSettingsFileSize spaces between them, so the file is
    // over the limit even though its XML is well formed.
    QByteArray oversized = "<QuorvaneConfig version=\"1.1\" model=\"korvix\">";
    oversized.append(QByteArray(static_cast<int>(kMaxSettingsFileSize), ' '));
    oversized.append("</QuorvaneConfig>");
    // Expected errors begin with /input because the fixture file is named input and its path ends
    // that way.
    const BadInputCase cases[] = {
        {"malformed number",
         {"apply", "FILE"},
         "<QuorvaneConfig version=\"1.1\" model=\"korvix\"><Clutch><DeadZoneMin>12a</DeadZoneMin></Clutch>"
         "</QuorvaneConfig>",
         kExitFileRefused,
         "/input: Format error: \"12a\" in QuorvaneConfig/Clutch/DeadZoneMin"},
        {"unclosed element",
         {"apply", "FILE"},
         "<QuorvaneConfig version=\"1.1\" model=\"korvix\"><Clutch>",
         kExitFileRefused,
         "/input: XML error: "},
        {"oversized", {"apply", "FILE"}, oversized, kExitFileRefused, ""},
        {"other root",
         {"apply", "FILE"},
         "<Settings/>",
         kExitFileRefused,
         "/input: The file is not a settings file of this unit"},
        {"other model",
         {"apply", "FILE"},
         "<QuorvaneConfig version=\"1.1\" model=\"other\"/>",
         kExitFileRefused,
         "/input: The file is not a settings file of this unit: it was written for another model"},
        {"missing file", {"apply", "MISSING"}, "", kExitFileRefused, ""},
        {"a folder", {"apply", "FOLDER"}, "", kExitFileRefused, ""},
        {"unknown --only item", {"apply", "--only", "brake.colour", "FILE"}, "", kExitUsage, "unknown item"},
        {"run with unknown --only item",
         {"run", "--only", "x", "FILE", "--", "true"},
         "",
         kExitUsage,
         "unknown item"},
        {"firmware too short",
         {"firmware", "--yes", "FILE"},
         QByteArray(100, 'x'),
         kExitFileRefused,
         "/input: Not valid Firmware file, error code: 5"},
        {"firmware without header",
         {"firmware", "--yes", "FILE"},
         QByteArray(4096, 'x'),
         kExitFileRefused,
         "/input: Not valid Firmware file, error code: 1"},
        {"get into a missing folder",
         {"get", "NOFOLDER"},
         "",
         kExitFileRefused,
         "no/such/folder/got.xml could not be written: No such file or directory."},
    };
    const UnitSettings custom = customSettings();
    setUnitSettings(custom);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases with empty content keep whatever the last written case left in input.
        if (!c.content.isEmpty()) {
            writeFile("input", c.content);
        }
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments) {
            // FOLDER becomes the temporary directory itself, a path that exists but is not a file;
            // NOFOLDER names a file below folders that do not exist.
            arguments.push_back(a == "FILE"       ? path("input")
                                : a == "MISSING"  ? path("missing.xml")
                                : a == "FOLDER"   ? dir.path().toStdString()
                                : a == "NOFOLDER" ? path("no/such/folder/got.xml")
                                                  : a);
        }
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.errorPart), std::string::npos) << outcome.err;
        // Frames are not cleared between cases, since plug is not called in this loop, so a
        // changing frame sent in any case also fails every case after it. The live and stored
        // settings must still be the custom ones.
        EXPECT_TRUE(changingFrames().empty());
        EXPECT_TRUE(unitHas(custom));
        EXPECT_TRUE(unit().savedChannel(kBrake).sameSettings(custom[kBrake]));
    }
}

struct ExitCase {
    int units;
    std::vector<std::string> arguments;
    int exitCode;
    const char* errorPart;
};

// Each case plugs 0, 1 or 2 units first. --help and --version have an empty errorPart, so only
// their exit code is checked.
TEST_F(Tunewell, ExitCodesSayWhatWentWrong) {
    const ExitCase cases[] = {
        {1, {}, kExitUsage, "No command given"},
        {1, {"--help"}, kExitSuccess, ""},
        {1, {"--version"}, kExitSuccess, ""},
        {1, {"list", "--json"}, kExitUsage, "has no option --json"},
        {0, {"list"}, kExitNoUnit, "No Korvix unit found."},
        {0, {"get", "GOT"}, kExitNoUnit, "No Korvix unit found."},
        {2,
         {"get", "GOT"},
         kExitNoUnit,
         "Several units are connected; choose one with --unit and its index or serial number:\n  1  01A2\n"
         "  2  01A3"},
        {2,
         {"get", "--unit", "1a9", "GOT"},
         kExitNoUnit,
         "No unit with the serial number 01A9. The units:\n  1  01A2"},
        {2, {"get", "--unit", "01a3", "GOT"}, kExitSuccess, ""},
        {2, {"get", "--unit", "3", "GOT"}, kExitNoUnit, "No unit 3. The units:\n  1  01A2\n  2  01A3"},
        {1, {"watch", "--rate", "5000"}, kExitUsage, "--rate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorPart);
        plug(c.units);
        std::vector<std::string> arguments = c.arguments;
        // GOT becomes the got.xml path. The expected text shows 1a9 turned into the serial 01A9,
        // padded to four digits and in capitals.
        std::replace(arguments.begin(), arguments.end(), std::string("GOT"), path("got.xml"));
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.errorPart), std::string::npos) << outcome.err;
    }
}

struct UnitChoiceCase {
    const char* unit;  // --unit's value
    int exitCode;
    int chosen;  // the unit that gets the settings, as `list` numbers them; 0: none
};

TEST_F(Tunewell, UnitIsChosenByTheIndexListPrintsOrByItsSerialNumber) {
    // `list` prints "1  SN: 01A2 ..." and "2  SN: 01A3 ...": up to three decimal digits are the
    // index, anything else the serial number, which has at least four digits.
    const UnitChoiceCase cases[] = {
        {"1", kExitSuccess, 1},    {"2", kExitSuccess, 2},   {"002", kExitSuccess, 2},
        {"01A3", kExitSuccess, 2}, {"1a3", kExitSuccess, 2}, {"01a2", kExitSuccess, 1},
        {"3", kExitNoUnit, 0},     {"0", kExitNoUnit, 0},    {"0002", kExitNoUnit, 0},
        {"-1", kExitUsage, 0},     {"2x", kExitUsage, 0},
    };
    saveSettings("custom.xml", customSettings());
    // Worked cases: 002 has three digits and so is index 2; 0002 has four and so is a serial
    // number, which no unit has; -1 and 2x are usage errors, not unknown units.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        // A fresh pair of units for each case, so a unit changed in an earlier case cannot pass as
        // chosen now.
        plug(2);
        const Outcome outcome = run({"apply", "--unit", c.unit, path("custom.xml")});
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        // Exactly the chosen unit holds the custom settings; when chosen is 0, neither may.
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(unitHas(customSettings(), static_cast<size_t>(i)), c.chosen == i + 1)
                << "unit " << i + 1;
        }
    }
}

TEST_F(Tunewell, ASilentUnitIsAUnitError) {
    unit().setBehaviour(SimulatedUnit::Behaviour::Silent);
    const Outcome outcome = run({"get", path("got.xml")});
    // It never says who it is, so it is not among the units.
    EXPECT_EQ(outcome.exitCode, kExitNoUnit) << outcome.err;
    // No file is written when no unit answered.
    EXPECT_FALSE(QFile::exists(qpath("got.xml")));
}

TEST_F(Tunewell, RunAppliesTheProfileAgainWhenTheUnitComesBack) {
    UnitSettings original{Channel(0), Channel(1), Channel(2)};
    original[kClutch].DeadZoneMin = 777;
    setUnitSettings(original);
    UnitSettings profile{Channel(0), Channel(1), Channel(2)};
    profile[kBrake].DeadZoneMax = 4321;
    saveSettings("profile.xml", profile);
    // The command waits for this file to exist, so it keeps running until the callback has watched
    // for the second apply.
    const QString release = qpath("release");
    bool appliedFirst = false;
    bool appliedAgain = false;
    // Runs while the command is going: it records the first apply, then pulls the unit out, puts
    // it back with the found settings live and waits for run to apply the profile again.
    context.commandStarted = [&] {
        appliedFirst = unitHas(profile);
        // Pulled out and plugged in again: it comes back with its stored settings.
        const HidInterfaceInfo info = unit().interfaceInfo(HidEnvironment::simulatedPath(1));
        // unplug takes the device out of the backend, disconnect drops the unit's open connection,
        // and plug announces the same unit object again at the same path.
        environment.simulatedBackend->unplug(info.path);
        unit().disconnect();
        setUnitSettings(original);
        environment.simulatedBackend->plug(info, environment.simulatedUnits[0]);
        // Events must be handled here, because the callback holds up the thread runTunewell works
        // in, and the unit coming back is only seen through them.
        appliedAgain = processEventsUntil([&] { return unitHas(profile); });
        // Created even when the second apply was never seen, so the command always ends.
        QFile(release).open(QIODevice::WriteOnly);
    };
    // sh -c gets the release path as $0; the script polls for the file every 10 ms and then exits
    // with 4.
    const Outcome outcome =
        run({"run", path("profile.xml"), "--", "sh", "-c",
             "while [ ! -e \"$0\" ]; do sleep 0.01; done; exit 4", release.toStdString()});
    EXPECT_TRUE(appliedFirst);
    EXPECT_TRUE(appliedAgain) << "the profile was not applied to the unit plugged in again";
    // The command's own exit code 4 becomes run's exit code.
    EXPECT_EQ(outcome.exitCode, 4) << outcome.err;
    // Once the command ended, the settings the unit was found with are back.
    EXPECT_TRUE(unitHas(original));
    EXPECT_GE(unit().connectionCount(), 3u);
}

// A window on its own thread that holds unit 01A2 as far as tunewell can tell, answering `get`
// with `settings` and taking every `apply` without sending anything: whatever reaches the
// simulated unit, tunewell sent it itself.
class StandInWindow : public RemoteHandler {
public:
    // Blocks until the server thread reports whether listen worked, sending the loop pointer or
    // null through the promise. The thread's lambda takes socketPath and listening by reference,
    // and that holds only because the constructor waits for set_value before returning.
    StandInWindow(const QString& socketPath, QByteArray settings) : settings_(std::move(settings)) {
        std::promise<QEventLoop*> listening;
        auto started = listening.get_future();
        thread_ = std::thread([&] {
            // The loop and the server with its socket live on the server thread and end with it.
            QEventLoop loop;
            RemoteServer server(*this);
            QString error;
            listening.set_value(server.listen(socketPath, error) ? &loop : nullptr);
            loop.exec();
        });
        // loop_ is set from the future before any other member function can run.
        loop_ = started.get();
        if (!loop_) {
            close();
        }
    }
    ~StandInWindow() override { close(); }

    // False when listen failed; tests ASSERT on it before using the socket.
    bool listening() const { return loop_ != nullptr; }
    // The window is closed: its socket goes with it.
    void close() {
        if (loop_) {
            // invokeMethod with the loop as context runs quit on the loop's own thread. The
            // pointer is captured by value because loop_ is cleared on the next line.
            QMetaObject::invokeMethod(loop_, [loop = loop_] { loop->quit(); });
            loop_ = nullptr;
        }
        // Joining waits until the server and its socket are destroyed, so the socket is gone once
        // close returns.
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // Returns a copy taken under the mutex, because apply runs on the server thread.
    std::vector<ApplyRequest> applied() {
        std::lock_guard lock(mutex_);
        return applied_;
    }

    RemoteAnswer activate(const LaunchActivation&) override { return RemoteAnswer::done(); }
    // With unopened set, the window reports no usable unit, only those it could not open;
    // otherwise it reports 01A2 with version 23 and the build date of the simulated unit.
    RemoteAnswer list() override {
        if (!unopened.empty()) {
            return RemoteAnswers::units({}, unopened);
        }
        return RemoteAnswers::units({{1, QStringLiteral("01A2"), 23, "2019/3/7"}});
    }

    // Units the window found but could not open: it then lists none. Set before anything asks.
    std::vector<RemoteUnopenedUnit> unopened;
    // Every get is answered with the bytes given at construction, whatever unit it names.
    RemoteAnswer get(const QString&) override { return RemoteAnswers::settings(settings_); }
    // Runs on the server thread; the mutex guards applied_ against the test thread reading it.
    RemoteAnswer apply(const ApplyRequest& request) override {
        std::lock_guard lock(mutex_);
        applied_.push_back(request);
        return RemoteAnswer::done();
    }
    RemoteAnswer step(const StepRequest&) override { return RemoteAnswer::done(); }

private:
    const QByteArray settings_;
    std::thread thread_;
    // Null once closed, or from the start when listen failed.
    QEventLoop* loop_ = nullptr;
    // Guards applied_ and nothing else.
    std::mutex mutex_;
    std::vector<ApplyRequest> applied_;
};

TEST_F(Tunewell, RunRestoresTheUnitItselfWhenTheWindowClosedMeanwhile) {
    UnitSettings original{Channel(0), Channel(1), Channel(2)};
    original[kClutch].DeadZoneMin = 777;
    saveSettings("original.xml", original);
    UnitSettings profile{Channel(0), Channel(1), Channel(2)};
    profile[kBrake].DeadZoneMax = 4321;
    saveSettings("profile.xml", profile);
    context.windowSocket = qpath("window.socket");
    // The window's get answers with original, so original is what run finds and must put back.
    StandInWindow window(context.windowSocket, fileBytes(qpath("original.xml")));
    ASSERT_TRUE(window.listening());
    // Set live in the unit, as if the window had applied it, then the window goes while the
    // command runs.
    context.commandStarted = [&] {
        // What the window applied is in the unit when the window goes.
        setUnitSettings(profile);
        window.close();
    };
    // The command is true, which starts and ends at once.
    const Outcome outcome = run({"run", path("profile.xml"), "--", "true"});
    EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
    const std::vector<ApplyRequest> applied = window.applied();
    ASSERT_EQ(applied.size(), 1u) << "only the profile went through the window";
    EXPECT_TRUE(applied[0].untilRestored) << "the window applies the profile again to a unit come back";
    EXPECT_TRUE(unitHas(original)) << "the settings found were put back in the unit directly";
    EXPECT_EQ(outcome.err, "tunewell: The Quorvane Tunewell window was closed; the unit is opened here.\n")
        << "one sentence says what happened";
}

TEST_F(Tunewell, AWindowThatServesAllItCanIsSaidToBeBusy) {
    context.windowSocket = qpath("window.socket");
    StandInWindow window(context.windowSocket, QByteArray());
    ASSERT_TRUE(window.listening());
    // Connections held until the window refuses the next one: it serves all it can.
    std::vector<std::unique_ptr<RawConnection>> held;
    // waitUntil calls the lambda again and again, so each call opens one more connection; all of
    // them stay open in held until the test ends, keeping the window full.
    ASSERT_TRUE(waitUntil(
        [&] {
            held.push_back(std::make_unique<RawConnection>(context.windowSocket));
            return held.back()->closedByWindow();
        },
        std::chrono::seconds(10)))
        << "none of " << held.size() << " connections was refused";
    // Even list must fail with a unit error naming the limit, rather than fall back to looking for
    // units directly.
    const Outcome outcome = run({"list"});
    EXPECT_EQ(outcome.exitCode, kExitUnitError);
    EXPECT_NE(
        outcome.err.find("The window serves 32 connections at once; try again when one of them has ended."),
        std::string::npos)
        << outcome.err;
    // Not reported as no unit at all, because the unit was simply unreachable.
    EXPECT_EQ(outcome.err.find("No Korvix unit found."), std::string::npos) << outcome.err;
}

TEST_F(Tunewell, RunThroughTheWindowLeavesTheUnitToTheWindow) {
    saveSettings("profile.xml", customSettings());
    saveSettings("original.xml", {Channel(0), Channel(1), Channel(2)});
    context.windowSocket = qpath("window.socket");
    StandInWindow window(context.windowSocket, fileBytes(qpath("original.xml")));
    ASSERT_TRUE(window.listening());
    context.commandStarted = [&] {
        // A unit (or any HID device) plugged in while the game runs: the window sees it.
        environment.simulatedBackend->announceArrival();
        // Handles the arrival event before the command ends, so run has seen it.
        QCoreApplication::processEvents();
    };
    const Outcome outcome = run({"run", path("profile.xml"), "--", "true"});
    EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
    EXPECT_EQ(window.applied().size(), 2u) << "the profile and the restore went through the window";
    // run never opened the unit and left everything to the window.
    EXPECT_EQ(unit().connectionCount(), 0u) << "tunewell opened the unit the window holds";
    EXPECT_TRUE(unit().receivedFrames().empty());
}

struct NestingCase {
    const char* name;
    bool outerRunGoing;  // a run whose command started this one
    qint64 restoreEnds;  // 0: every profile kept for the unit; the run's id: its own only
};

TEST_F(Tunewell, ARunsRestoreThroughTheWindowEndsItsOwnProfileUnlessItIsTheLast) {
    // Worked case: alone, the restore's run is 0 and ends every profile; inside a run listed by
    // the parent process id, the restore names getpid, the run's own id, and ends only its own
    // profile.
    const NestingCase cases[] = {
        {"alone", false, 0},
        {"inside another run's command", true, getpid()},
    };
    saveSettings("profile.xml", customSettings());
    saveSettings("original.xml", {Channel(0), Channel(1), Channel(2)});
    context.windowSocket = qpath("window.socket");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh window per case, so applied holds only this case's requests; the window of the
        // case before closed its socket when it was destroyed.
        StandInWindow window(context.windowSocket, fileBytes(qpath("original.xml")));
        ASSERT_TRUE(window.listening());
        ASSERT_TRUE(freshRunDirectory());
        if (c.outerRunGoing) {
            // The outer run is this test's parent, alive, and kept what it found.
            QFile::copy(qpath("original.xml"), context.runDirectory + QStringLiteral("/run-01A2.xml"));
            // The outer run's kept settings and its run list, naming the parent process, which is
            // alive for the whole test. The file is closed when runs leaves scope at the end of
            // the if block, before run reads it.
            QFile runs(context.runDirectory + QStringLiteral("/run-01A2.runs"));
            ASSERT_TRUE(runs.open(QIODevice::WriteOnly));
            runs.write(QByteArray::number(getppid()) + '\n');
        }
        const Outcome outcome = run({"run", path("profile.xml"), "--", "true"});
        ASSERT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
        const std::vector<ApplyRequest> applied = window.applied();
        ASSERT_EQ(applied.size(), 2u);
        EXPECT_TRUE(applied[0].untilRestored);
        EXPECT_EQ(applied[0].run, getpid()) << "the profile names its run";
        EXPECT_FALSE(applied[1].untilRestored);
        // The first request keeps the profile until restored and names this run; the second ends
        // either every profile or only this run's own.
        EXPECT_EQ(applied[1].run, c.restoreEnds);
    }
}

TEST_F(Tunewell, WithTheWindowOpenAUnitItMayNotOpenIsExplained) {
    context.windowSocket = qpath("window.socket");
    StandInWindow window(context.windowSocket, {});
    // EACCES at /dev/hidraw3: the window found a unit but was not allowed to open it.
    window.unopened = {{QStringLiteral("/dev/hidraw3"), EACCES}};
    ASSERT_TRUE(window.listening());
    const Outcome outcome = run({"list"});
    EXPECT_EQ(outcome.exitCode, kExitNoUnit);
    EXPECT_NE(
        outcome.err.find("A Korvix unit was found at /dev/hidraw3, but this user is not allowed to open it."),
        std::string::npos)
        << outcome.err;
    // The install command must stand on a line of its own: a newline and four spaces before it, a
    // newline after it.
    EXPECT_NE(outcome.err.find(std::string("\n    ") + kUdevRuleInstallCommand + "\n"), std::string::npos)
        << "the command stands on a line of its own:\n"
        << outcome.err;
    EXPECT_EQ(outcome.err.find("No Korvix unit found."), std::string::npos) << outcome.err;
    // run did not open the unit directly while the window was there.
    EXPECT_EQ(unit().connectionCount(), 0u);
}

// The settings file with one element's text replaced.
QByteArray settingsWith(const QByteArray& file, const char* element, const char* text) {
    // Worked case: settingsWith(f, "MaxBrakeForce", "99999") turns the text of every such element
    // without a '<' inside into 99999. With no such element, the file comes back unchanged.
    const QString name = QString::fromLatin1(element);
    QString xml = QString::fromUtf8(file);
    // The element name goes into the pattern unescaped; the names passed here are plain letters.
    xml.replace(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(name)),
                QStringLiteral("<%1>%2</%1>").arg(name, QString::fromLatin1(text)));
    return xml.toUtf8();
}

struct MessageCase {
    const char* name;
    std::vector<std::string> arguments;  // "FILE" stands for the fixture's path
    const char* element;                 // the fixture's element given `text`; nullptr: no fixture
    const char* text;
    int exitCode;
    const char* errorText;  // the whole of standard error, without the program's name
};

TEST_F(Tunewell, MessagesSayWhatWasDoneOnceAndWhere) {
    // The range cases show the percentage running opposite the stored value: 99999 is clamped to
    // 10000, which is 0 %, and -5 is clamped to 0, which is 100 %. "game not executable" runs the
    // settings file itself, which has no execute permission.
    const MessageCase cases[] = {
        {"brake force above its range",
         {"apply", "FILE"},
         "MaxBrakeForce",
         "99999",
         kExitSuccess,
         "FILE: Brake/MaxBrakeForce 99999 is out of range; it was changed to 10000, a Maximum Brake Force of "
         "0 %."},
        {"brake force below its range",
         {"apply", "FILE"},
         "MaxBrakeForce",
         "-5",
         kExitSuccess,
         "FILE: Brake/MaxBrakeForce -5 is out of range; it was changed to 0, a Maximum Brake Force of 100 "
         "%."},
        {"output limit above its range",
         {"apply", "FILE"},
         "BrakeOutputLimit",
         "1500",
         kExitSuccess,
         "FILE: Brake/BrakeOutputLimit 1500 is out of range; it was changed to 1000, a Brake Output Limit of "
         "100 %."},
        {"a value --only does not take is not changed",
         {"apply", "--only", "clutch", "FILE"},
         "MaxBrakeForce",
         "99999",
         kExitSuccess,
         ""},
        {"not a number",
         {"apply", "FILE"},
         "MaxBrakeForce",
         "abc",
         kExitFileRefused,
         "FILE: Format error: \"abc\" in QuorvaneConfig/Brake/MaxBrakeForce is not a whole number"},
        {"firmware file missing",
         {"firmware", "--yes", "MISSING"},
         nullptr,
         nullptr,
         kExitFileRefused,
         "MISSING: No such file or directory."},
        {"game not executable",
         {"run", "PROFILE", "--", "FILE"},
         "MaxBrakeForce",
         "0",
         kExitCommandNotExecutable,
         "cannot run FILE: Permission denied"},
        {"game not found",
         {"run", "PROFILE", "--", "MISSING"},
         nullptr,
         nullptr,
         kExitCommandNotFound,
         "cannot run MISSING: No such file or directory"},
    };
    saveSettings("profile.xml", {Channel(0), Channel(1), Channel(2)});
    const QByteArray profile = fileBytes(qpath("profile.xml"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so a case with no element leaves no input file behind from the case
        // before.
        QFile::remove(qpath("input.xml"));
        if (c.element) {
            writeFile("input.xml", settingsWith(profile, c.element, c.text));
        }
        std::vector<std::string> arguments;
        for (const std::string& a : c.arguments) {
            arguments.push_back(a == "FILE"      ? path("input.xml")
                                : a == "MISSING" ? path("missing")
                                : a == "PROFILE" ? path("profile.xml")
                                                 : a);
        }
        // The placeholders in the expected text are replaced with the real paths before comparing.
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        QString expected = QString::fromLatin1(c.errorText);
        expected.replace(QStringLiteral("FILE"), qpath("input.xml"))
            .replace(QStringLiteral("MISSING"), qpath("missing"));
        // An empty expectation means standard error must be empty; otherwise it must be exactly
        // one line, prefixed with the program's name.
        EXPECT_EQ(QString::fromStdString(outcome.err),
                  expected.isEmpty() ? expected : "tunewell: " + expected + "\n");
    }
}

// Whatever holds a run back, the game starts: only a liveness bound, far above the second the
// run allows itself, so that a loaded machine cannot fail it.
constexpr std::chrono::seconds kGameStartBound{3};

// Three ways a run can be held back before its command starts.
enum class HoldUp { SilentWindow, HeldLock, HugeRunList };

struct HoldUpCase {
    const char* name;
    HoldUp holdUp;
    const char* errorPart;
};

TEST_F(Tunewell, RunStartsTheGameWhateverHoldsItBack) {
    // Only the huge run list still lets the profile switch, and it leaves standard error empty.
    const HoldUpCase cases[] = {
        {"a window that takes the connection and never answers", HoldUp::SilentWindow,
         "tunewell: The window did not answer in time.\ntunewell: The command runs with no settings "
         "switched.\n"},
        {"another run holding the lock", HoldUp::HeldLock,
         "tunewell: Another tunewell run on this unit did not let go of its state in time.\n"
         "tunewell: The command runs with no settings switched.\n"},
        {"a run list of a gigabyte", HoldUp::HugeRunList, ""},
    };
    UnitSettings profile{Channel(0), Channel(1), Channel(2)};
    profile[kBrake].DeadZoneMax = 4321;
    saveSettings("profile.xml", profile);
    // The brake DeadZoneMax of a fresh channel, which is what each newly plugged unit has.
    const int brakeForceFound = Channel(kBrake).DeadZoneMax;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh unit per case, so the brake value the case ends with is judged from the found
        // value.
        plug(1);
        ASSERT_TRUE(freshRunDirectory());
        // Cleared so that only the silent window case has a window at all.
        context.windowSocket.clear();
        std::promise<void> gameStarted;
        std::thread lockHolder;
        int silentWindow = -1;
        switch (c.holdUp) {
            case HoldUp::SilentWindow: {
                // A stopped window: the kernel takes the connection, nobody reads it.
                context.windowSocket = qpath("stopped.socket");
                QFile::remove(context.windowSocket);
                // A listening socket on which nobody accepts: connecting works through the backlog
                // of 8, but no answer ever comes.
                silentWindow = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const QByteArray name = QFile::encodeName(context.windowSocket);
                // The path and its terminating zero must fit in sun_path; the address was zeroed,
                // so the byte after the copy is the terminator.
                ASSERT_LT(static_cast<size_t>(name.size()), sizeof address.sun_path);
                std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
                ASSERT_EQ(bind(silentWindow, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
                ASSERT_EQ(listen(silentWindow, 8), 0);
                break;
            }
            case HoldUp::HeldLock: {
                const QByteArray lockPath =
                    QFile::encodeName(context.runDirectory + QStringLiteral("/run-01A2.lock"));
                const int fd = open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                // An exclusive flock held through this descriptor. run opens the file separately,
                // and flock locks belong to open file descriptions, so the lock conflicts even
                // within one process.
                ASSERT_EQ(flock(fd, LOCK_EX), 0);
                // Let go once the game started, or at the latest well after the bound.
                lockHolder = std::thread([fd, started = gameStarted.get_future()] {
                    started.wait_for(std::chrono::seconds(10));
                    close(fd);
                });
                break;
            }
            case HoldUp::HugeRunList: {
                QFile runs(context.runDirectory + QStringLiteral("/run-01A2.runs"));
                ASSERT_TRUE(runs.open(QIODevice::WriteOnly));
                // Extended to 2^30 bytes by resize, without writing data.
                ASSERT_TRUE(runs.resize(qint64{1} << 30));
                break;
            }
        }
        const auto begin = std::chrono::steady_clock::now();
        // An hour, so a callback that never ran fails the bound check.
        std::chrono::steady_clock::duration startedAfter = std::chrono::hours(1);
        bool profileDuringGame = false;
        context.commandStarted = [&] {
            startedAfter = std::chrono::steady_clock::now() - begin;
            profileDuringGame = unit().unitChannel(kBrake).DeadZoneMax == 4321;
            // A fresh promise per case, so set_value is called once and lets the lock holder close
            // its descriptor.
            gameStarted.set_value();
        };
        const Outcome outcome = run({"run", path("profile.xml"), "--", "true"});
        // Joined before the checks, so the lock is released and the next case's freshRunDirectory
        // removes an unlocked file.
        if (lockHolder.joinable()) {
            lockHolder.join();
        }
        if (silentWindow >= 0) {
            close(silentWindow);
        }
        // Measured from just before run to the callback, against kGameStartBound.
        EXPECT_LT(startedAfter, kGameStartBound) << "the game was held back";
        EXPECT_EQ(outcome.exitCode, kExitSuccess);
        EXPECT_EQ(outcome.err, c.errorPart);
        // A silent window and a held lock start the game with the settings as found.
        EXPECT_EQ(profileDuringGame, c.holdUp == HoldUp::HugeRunList) << "switched only when it could be";
        EXPECT_EQ(unit().unitChannel(kBrake).DeadZoneMax, brakeForceFound) << "the unit ends as it was";
    }
}

struct StateLinkCase {
    const char* what;
    const char* linkName;  // in the run state folder
    enum class Target { OtherFile, LinkedSettings, Missing } target;
    bool emptyRunList;
};

// Each case puts a symlink at one name in the run state folder. run must switch and restore as
// usual while the link's target stays unchanged, and a missing target is not created.
TEST_F(Tunewell, RunFollowsNoSymlinkInItsStateFolder) {
    using Target = StateLinkCase::Target;
    const StateLinkCase cases[] = {
        {"the run list a symlink to another file", "run-01A2.runs", Target::OtherFile, false},
        {"the kept settings a symlink to a settings file, no run listed", "run-01A2.xml",
         Target::LinkedSettings, true},
        {"the kept settings a symlink to a settings file, no run recorded", "run-01A2.xml",
         Target::LinkedSettings, false},
        {"the kept settings a symlink to another file", "run-01A2.xml", Target::OtherFile, false},
        {"the kept settings a symlink to nothing yet", "run-01A2.xml", Target::Missing, false},
    };
    UnitSettings profile{Channel(0), Channel(1), Channel(2)};
    profile[kBrake].DeadZoneMax = 4321;
    saveSettings("profile.xml", profile);
    UnitSettings linked{Channel(0), Channel(1), Channel(2)};
    linked[kBrake].DeadZoneMax = 1234;
    // The value the freshly plugged unit is found with and must end with.
    const int brakeForceFound = Channel(kBrake).DeadZoneMax;
    const QString target = qpath("target");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plug(1);
        ASSERT_TRUE(freshRunDirectory());
        QFile::remove(target);
        switch (c.target) {
            case Target::OtherFile:
                writeFile("target", "14 bytes here\n");
                break;
            case Target::LinkedSettings:
                saveSettings("target", linked);
                break;
            case Target::Missing:
                break;
        }
        const QByteArray targetBefore = fileBytes(target);
        // QFile::link makes the state file name a symlink to target; in the Missing case the link
        // points at nothing.
        ASSERT_TRUE(QFile::link(target, context.runDirectory + QLatin1Char('/') + QLatin1String(c.linkName)));
        // The empty run list is closed when runs leaves scope, before run reads the folder.
        if (c.emptyRunList) {
            QFile runs(context.runDirectory + QStringLiteral("/run-01A2.runs"));
            ASSERT_TRUE(runs.open(QIODevice::WriteOnly));
        }
        int brakeForceDuringGame = 0;
        // Records the brake value live while the command runs.
        context.commandStarted = [&] { brakeForceDuringGame = unit().unitChannel(kBrake).DeadZoneMax; };
        const Outcome outcome = run({"run", path("profile.xml"), "--", "true"});
        EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
        EXPECT_EQ(brakeForceDuringGame, 4321) << outcome.err;
        EXPECT_EQ(unit().unitChannel(kBrake).DeadZoneMax, brakeForceFound) << "the unit ends as it was found";
        EXPECT_EQ(QFile::exists(target), c.target != Target::Missing) << "nothing was made through the link";
        EXPECT_EQ(fileBytes(target), targetBefore) << "what the link led to is untouched";
    }
}

TEST_F(Tunewell, WatchPrintsOneJsonObjectPerSampleUntilInterrupted) {
    std::vector<QJsonObject> samples;
    context.commandStarted = [&] {
        // Waits until more than 600 bytes of samples are in the output stream, then sends SIGINT
        // to this process in place of Ctrl-C.
        ASSERT_TRUE(processEventsUntil([&] { return std::ftell(context.out) > 600; }));
        kill(getpid(), SIGINT);
    };
    const Outcome outcome = run({"watch", "--json", "--rate", "100"});
    EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
    QList<QByteArray> lines = QByteArray::fromStdString(outcome.out).split('\n');
    // The last split element is empty only when the output ends with a newline.
    ASSERT_EQ(lines.takeLast(), QByteArray());
    // At least three sample lines.
    ASSERT_GE(lines.size(), 3);
    for (const QByteArray& line : lines) {
        // Each line must parse as a whole JSON object with raw, calibrated and output for all
        // three pedals and a time field.
        const QJsonObject sample = QJsonDocument::fromJson(line).object();
        for (const char* pedal : {"clutch", "brake", "throttle"}) {
            const QJsonObject readings = sample.value(QLatin1String(pedal)).toObject();
            EXPECT_TRUE(readings.contains(QLatin1String("raw")) &&
                        readings.contains(QLatin1String("calibrated")) &&
                        readings.contains(QLatin1String("output")))
                << line.toStdString();
        }
        EXPECT_TRUE(sample.contains(QLatin1String("time")));
    }
}

struct WatchFormCase {
    std::vector<std::string> arguments;
    size_t widest;           // the longest line allowed
    const char* firstLine;   // what the output starts with
    const char* samplePart;  // what every sample line holds
};

TEST_F(Tunewell, WatchFitsEightyColumnsUnlessAskedForMore) {
    // The default layout starts with two header lines and keeps every line within 80 columns;
    // --wide has no header, so firstLine is empty, and every nonempty line names its columns, such
    // as " clutch raw ".
    const WatchFormCase cases[] = {
        {{"watch", "--rate", "100"},
         80,
         "                clutch               brake               throttle\n"
         "    time    raw  cal %  out %    raw  cal %  out %    raw  cal %  out %\n",
         ""},
        {{"watch", "--wide", "--rate", "100"}, 200, "", " clutch raw "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        plug(1);
        // Waits for more than 800 bytes, so at least a few sample lines follow the header, then
        // interrupts.
        context.commandStarted = [&] {
            ASSERT_TRUE(processEventsUntil([&] { return std::ftell(context.out) > 800; }));
            kill(getpid(), SIGINT);
        };
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
        // rfind with position 0 checks that the output starts with firstLine; an empty firstLine
        // always passes.
        ASSERT_EQ(outcome.out.rfind(c.firstLine, 0), 0u) << outcome.out;
        const QList<QByteArray> lines =
            QByteArray::fromStdString(outcome.out.substr(std::strlen(c.firstLine))).split('\n');
        ASSERT_GE(lines.size(), 3);
        for (const QByteArray& line : lines) {
            // An empty samplePart is found in every line, so the default case checks only the
            // width.
            EXPECT_LE(static_cast<size_t>(line.size()), c.widest) << line.toStdString();
            EXPECT_TRUE(line.isEmpty() || line.contains(c.samplePart)) << line.toStdString();
        }
    }
}

TEST_F(Tunewell, WatchEndsWithAUnitErrorWhenTheUnitGoes) {
    context.commandStarted = [&] {
        environment.simulatedBackend->unplug(HidEnvironment::simulatedPath(1));
        unit().disconnect();
    };
    // The unit is unplugged while the command runs, and watch must end with a unit error that
    // names its serial.
    const Outcome outcome = run({"watch"});
    EXPECT_EQ(outcome.exitCode, kExitUnitError);
    EXPECT_NE(outcome.err.find("The unit 01A2 went away."), std::string::npos) << outcome.err;
}

struct SilenceCase {
    const char* what;
    SimulatedUnit::Behaviour behaviour;
    bool comesBack;
    const char* said;
};

TEST_F(Tunewell, WatchSaysWhenTheUnitFallsSilentAndCtrlCEndsItAtOnce) {
    using Behaviour = SimulatedUnit::Behaviour;
    // Stalled stops the unit from reading what it is sent, while Silent stops it from answering;
    // watch must print the same warning for both.
    const SilenceCase cases[] = {
        {"a unit that stops answering and comes back", Behaviour::Silent, true,
         "tunewell: The unit 01A2 has stopped sending its readings; the values shown are the last it sent.\n"
         "tunewell: The unit 01A2 sends its readings again.\n"},
        {"a unit that stops answering", Behaviour::Silent, false,
         "tunewell: The unit 01A2 has stopped sending its readings; the values shown are the last it "
         "sent.\n"},
        {"a unit that stops reading what it is sent", Behaviour::Stalled, false,
         "tunewell: The unit 01A2 has stopped sending its readings; the values shown are the last it "
         "sent.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        plug(1);
        using Clock = std::chrono::steady_clock;
        Clock::duration noticedAfter = std::chrono::hours(1);
        Clock::time_point interrupted;
        context.commandStarted = [&] {
            // Waits for more than 300 bytes of samples before the unit falls silent, so watch has
            // readings to keep showing.
            ASSERT_TRUE(processEventsUntil([&] { return std::ftell(context.out) > 300; }));
            unit().setBehaviour(c.behaviour);
            // Time is measured from the change of behaviour to the first text on standard error.
            const auto silentFrom = Clock::now();
            ASSERT_TRUE(processEventsUntil([&] { return std::ftell(context.err) > 0; }));
            noticedAfter = Clock::now() - silentFrom;
            if (c.comesBack) {
                // The error position before the unit comes back; the next wait needs text after
                // it, the line saying readings came again.
                const long said = std::ftell(context.err);
                unit().setBehaviour(Behaviour::Normal);
                ASSERT_TRUE(processEventsUntil([&] { return std::ftell(context.err) > said; }));
            }
            interrupted = Clock::now();
            kill(getpid(), SIGINT);
        };
        const Outcome outcome = run({"watch", "--rate", "100"});
        // How long run took to return after SIGINT.
        const auto endedAfter = Clock::now() - interrupted;
        EXPECT_EQ(outcome.exitCode, kExitSuccess);
        EXPECT_EQ(outcome.err, c.said);
        EXPECT_LT(noticedAfter, std::chrono::seconds(1)) << "the silence was noticed late";
        // Both the warning and the end after Ctrl-C must come within one second.
        EXPECT_LT(endedAfter, std::chrono::seconds(1)) << "Ctrl+C waited for the unit";
    }
}

TEST_F(Tunewell, FirmwareSendsTheValidatedImageWithATerminalProgressBar) {
    const std::vector<uint8_t> file = firmware_image::validFile(4096);
    writeFile("firmware.bin",
              QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size())));
    const Outcome outcome = run({"firmware", "--yes", path("firmware.bin")});
    EXPECT_EQ(outcome.exitCode, kExitSuccess) << outcome.err;
    EXPECT_TRUE(unit().firmwareComplete());
    // The unit must hold the image part of the file, as imageOf takes it out, and report the
    // transfer as complete.
    EXPECT_EQ(unit().firmwareImage(), firmware_image::imageOf(file));
    EXPECT_NE(outcome.err.find("Update comfirm! Are you sure you want to update?"), std::string::npos);
    // The progress bar goes to standard error and ends at 100 % with every block sent.
    EXPECT_NE(outcome.err.find("100%  128/128 blocks"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("Firmware data has been sent"), std::string::npos);
}

TEST_F(Tunewell, FirmwareAsksAndWithoutATerminalGoesNoFurther) {
    const std::vector<uint8_t> file = firmware_image::validFile(4096);
    writeFile("firmware.bin",
              QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size())));
    // Without --yes, and with /dev/null as standard input, the question cannot be answered, so run
    // stops with kExitCancelled and asks for --yes.
    const Outcome outcome = run({"firmware", path("firmware.bin")});
    EXPECT_EQ(outcome.exitCode, kExitCancelled);
    EXPECT_NE(outcome.err.find("give --yes"), std::string::npos) << outcome.err;
    // Nothing at all was sent that starts or feeds an update.
    EXPECT_TRUE(changingFrames().empty());
}

TEST_F(Tunewell, CtrlCCancelsTheFirmwareTransferAsTheWindowsCancelDoes) {
    // A 256 KiB file, so the transfer is still going when it is interrupted.
    const std::vector<uint8_t> file = firmware_image::validFile(256 * 1024);
    writeFile("firmware.bin",
              QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size())));
    context.commandStarted = [&] {
        // changingFrames counts UPDATESTART and UPDATEDATA frames, so more than 20 means the
        // transfer is under way.
        ASSERT_TRUE(processEventsUntil([&] { return changingFrames().size() > 20; }));
        kill(getpid(), SIGINT);
    };
    const Outcome outcome = run({"firmware", "--yes", path("firmware.bin")});
    EXPECT_EQ(outcome.exitCode, kExitCancelled) << outcome.err;
    const auto frames = unit().receivedFrames();
    // Ctrl-C must send the same cancel command the window's cancel sends.
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(),
                            [](const HidFrame& f) { return f[1] == CMD_UPDATECANCEL; }));
    EXPECT_FALSE(unit().firmwareComplete());
    EXPECT_NE(outcome.err.find("Firmware update cancelled."), std::string::npos);
}

TEST_F(Tunewell, CtrlCEndsAFirmwareTransferToAUnitThatStoppedAnsweringAtOnce) {
    const std::vector<uint8_t> file = firmware_image::validFile(256 * 1024);
    writeFile("firmware.bin",
              QByteArray(reinterpret_cast<const char*>(file.data()), static_cast<int>(file.size())));
    std::chrono::steady_clock::time_point interrupted;
    context.commandStarted = [&] {
        ASSERT_TRUE(processEventsUntil([&] { return changingFrames().size() > 20; }));
        // The unit falls silent first, so no answer can speed up the end.
        unit().setBehaviour(SimulatedUnit::Behaviour::Silent);
        interrupted = std::chrono::steady_clock::now();
        kill(getpid(), SIGINT);
    };
    const Outcome outcome = run({"firmware", "--yes", path("firmware.bin")});
    // run must return within one second of SIGINT rather than wait for the silent unit.
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(1))
        << "Ctrl+C waited for the unit";
    EXPECT_EQ(outcome.exitCode, kExitCancelled) << outcome.err;
    EXPECT_FALSE(unit().firmwareComplete());
    EXPECT_NE(outcome.err.find("Firmware update cancelled."), std::string::npos);
}

}  // namespace

namespace {

// Adds a profile folder inside the temporary directory and two profiles to link: gt.xml with the
// custom settings and rally.xml with defaults.
class GameLinks : public Tunewell {
protected:
    void SetUp() override {
        Tunewell::SetUp();
        context.profileFolder = qpath("config/quorvane-tunewell/profiles");
        saveSettings("gt.xml", customSettings());
        saveSettings("rally.xml", UnitSettings{Channel(0), Channel(1), Channel(2)});
    }
    // The path of the library's copy of a profile, which game list shows after game add.
    std::string profile(const char* name) const {
        return (context.profileFolder + QLatin1Char('/') + QLatin1String(name)).toStdString();
    }
};

struct GameCase {
    std::vector<std::string> arguments;
    int exitCode;
    std::string listed;  // what `game list` shows after it
    const char* errorPart;
};

TEST_F(GameLinks, AreAddedListedAndRemoved) {
    // Worked sequence: adding 4242 again replaces its profile, removing Game.exe a second time is
    // a usage error, and a name with a slash or a missing profile file is refused; listed is the
    // state after each step.
    const GameCase cases[] = {
        {{"game", "list"}, kExitSuccess, "", "No game is linked to a profile yet"},
        {{"game", "add", "4242", path("gt.xml")}, kExitSuccess, "4242  " + profile("gt.xml") + "\n", ""},
        {{"game", "add", "Game.exe", path("rally.xml")},
         kExitSuccess,
         "4242  " + profile("gt.xml") + "\nGame.exe  " + profile("rally.xml") + "\n",
         ""},
        {{"game", "add", "4242", path("rally.xml")},
         kExitSuccess,
         "4242  " + profile("rally.xml") + "\nGame.exe  " + profile("rally.xml") + "\n",
         ""},
        {{"game", "remove", "Game.exe"}, kExitSuccess, "4242  " + profile("rally.xml") + "\n", ""},
        {{"game", "remove", "Game.exe"},
         kExitUsage,
         "4242  " + profile("rally.xml") + "\n",
         "No profile is linked to Game.exe."},
        {{"game", "add", "some/game", path("gt.xml")},
         kExitUsage,
         "4242  " + profile("rally.xml") + "\n",
         "\"some/game\" cannot name a game"},
        {{"game", "add", "4242", path("missing.xml")},
         kExitFileRefused,
         "4242  " + profile("rally.xml") + "\n",
         "missing.xml"},
    };
    for (const auto& c : cases) {
        // Traced by the last argument, which differs between cases.
        SCOPED_TRACE(c.arguments.back());
        const Outcome outcome = run(c.arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.err;
        EXPECT_NE(outcome.err.find(c.errorPart), std::string::npos) << outcome.err;
        // The list is checked after every case, including failed ones, so a refused command must
        // leave the links as they were.
        EXPECT_EQ(run({"game", "list"}).out, c.listed);
    }
    // The profile is the player's file, kept in the library as it was.
    EXPECT_EQ(fileBytes(QString::fromStdString(profile("gt.xml"))), fileBytes(qpath("gt.xml")));
}

TEST_F(GameLinks, AreNeitherReadNorWrittenThroughASymlink) {
    ASSERT_EQ(run({"game", "add", "4242", path("gt.xml")}).exitCode, kExitSuccess);
    // The file holding the links in the profile folder, here replaced by a symlink to a planted
    // file.
    const QString links = context.profileFolder + QStringLiteral("/games");
    writeFile("planted", "4242\tplanted\n");
    ASSERT_TRUE(QFile::remove(links));
    ASSERT_TRUE(QFile::link(qpath("planted"), links));

    // Through the symlink, nothing is read.
    EXPECT_EQ(run({"game", "list"}).out, "");
    // Adding still works, but the planted file must come through with its bytes unchanged.
    EXPECT_EQ(run({"game", "add", "Game.exe", path("gt.xml")}).exitCode, kExitSuccess);
    EXPECT_EQ(fileBytes(qpath("planted")), QByteArray("4242\tplanted\n"));
    // The new links file holds only Game.exe, since the 4242 link lived in the file that was
    // removed.
    EXPECT_EQ(run({"game", "list"}).out, "Game.exe  " + profile("gt.xml") + "\n");
}

TEST_F(GameLinks, AreNotKeptInAFolderOthersCanReach) {
    ASSERT_TRUE(QDir().mkpath(context.profileFolder));
    // Owner rwx and others r-x, mode 0705, which the expected error names.
    QFile::setPermissions(context.profileFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther);
    const Outcome outcome = run({"game", "add", "4242", path("gt.xml")});
    EXPECT_EQ(outcome.exitCode, kExitFileRefused);
    EXPECT_NE(outcome.err.find("cannot be used"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("0705"), std::string::npos) << outcome.err;
    // Refused before anything was written into the folder.
    EXPECT_FALSE(QFile::exists(context.profileFolder + QStringLiteral("/games")));
}

}  // namespace
