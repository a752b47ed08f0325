/*
 * Drives the settings load, both through SettingsFileCommands and through loadKorvixSettings
 * directly, against fixture files and files built on the fly. Each case starts from tunedPedals,
 * builds the expected pedals by applying the case's change to a copy, and compares channel by
 * channel through describe. LoadCommand records what the command calls: sends per channel, editor
 * refreshes and the filter question. The tests use that record to check that only loads ending as
 * Loaded reach the unit, and that refused files are turned away before the question. Further tests
 * cover the size limit, non-regular files, failure part way through and allocation failure.
 */
#include <sys/stat.h>

#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QTemporaryDir>

#include "recording_message_sink.h"
#include "settings_file.h"
#include "settings_file_commands.h"
#include "settings_test_support.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Matcher;
using ::testing::StartsWith;
using ::testing::StrEq;

namespace {

// A unit whose every field differs from the defaults and from every fixture, so that any
// field a load touches by mistake shows.
Pedals tunedPedals() {
    Pedals p;
    // base is 1 for the clutch, 2 for the brake and 3 for the throttle, so the channels also
    // differ from each other. The brake, for example, gets CalibMin 2000, DeadZoneMin 1112 and
    // Exponent 40002.
    int base = 1;
    for (Channel* c : {&p.clutch, &p.brake, &p.throttle}) {
        c->ChannelValue = 100 * base + 11;
        c->ChannelValueDeadZone = 100 * base + 22;
        c->ChannelValueCalculated = 100 * base + 33;
        c->CalibMin = 1000 * base;
        c->CalibMax = 60000 + base;
        c->DeadZoneMin = 1110 + base;
        c->DeadZoneMax = 2220 + base;
        c->BrakeOutputLimit = 770 + base;
        c->CalcType = Exponential;
        c->Exponent = 40000 + base;
        c->OnePointOffset = 320 + base;
        c->OnePointValue = 650 + base;
        c->MultiPointArray = {11, 22, 33, 44, 55, 66, 77, 88, 90 + base};
        c->selected = 3 + base;
        ++base;
    }
    return p;
}

// What all_curves_v11.xml holds, pedal by pedal.
void clutchFromAllCurves(Channel& c) {
    c.DeadZoneMin = 500;
    c.DeadZoneMax = 100;
    // Only the parameters of the channel's own curve kind come from the file; the other parameters
    // are expected to keep whatever they held.
    c.CalcType = OnePoint;
    c.OnePointOffset = 377;
    c.OnePointValue = 545;
}

void brakeFromAllCurves(Channel& c) {
    c.DeadZoneMin = 50;
    c.DeadZoneMax = 1000;
    c.BrakeOutputLimit = 900;
    c.CalcType = Exponential;
    c.Exponent = kExponentZero - 500;
}

void throttleFromAllCurves(Channel& c) {
    c.DeadZoneMin = 0;
    c.DeadZoneMax = 7;
    c.CalcType = MultiPoint;
    c.MultiPointArray = {5, 50, 150, 250, 350, 450, 650, 850, 1000};
}

void allCurves(Pedals& p) {
    clutchFromAllCurves(p.clutch);
    brakeFromAllCurves(p.brake);
    throttleFromAllCurves(p.throttle);
}

// These are the values v10_break.xml holds, in the 1.0 layout whose brake element is named Break.
// The v10_names_marked_v11 case reuses them for clutch and throttle.
void fromV10(Pedals& p) {
    p.clutch.DeadZoneMin = 300;
    p.clutch.DeadZoneMax = 200;
    p.clutch.CalcType = Linear;
    p.brake.DeadZoneMin = 40;
    p.brake.DeadZoneMax = 2000;
    p.brake.BrakeOutputLimit = 800;
    p.brake.CalcType = Exponential;
    p.brake.Exponent = kExponentZero + 1500;
    p.throttle.DeadZoneMin = 60;
    p.throttle.DeadZoneMax = 70;
    p.throttle.CalcType = Linear;
}

// The whole-load cases show that LoadSelection{} ticks every box; these helpers clear only the
// boxes their names speak of.
LoadSelection withoutAdjustment() {
    LoadSelection s;
    s.clutch.loadCurve = s.brake.loadCurve = s.throttle.loadCurve = false;
    return s;
}

LoadSelection withoutBrake() {
    LoadSelection s;
    // Clears the brake's three pedal boxes and its output-limit box.
    s.brake = {{false, false, false}, false};
    return s;
}

LoadSelection withoutThrottle() {
    LoadSelection s;
    s.throttle = {false, false, false};
    return s;
}

LoadSelection withoutClutchEnd() {
    LoadSelection s;
    s.clutch.loadEndDeadZone = false;
    return s;
}

LoadSelection onlyClutchStart() {
    LoadSelection s = nothingSelected();
    s.clutch.loadStartDeadZone = true;
    return s;
}

LoadSelection onlyBrakeStart() {
    LoadSelection s = nothingSelected();
    s.brake.loadStartDeadZone = true;
    return s;
}

LoadSelection onlyBrakeLimit() {
    LoadSelection s = nothingSelected();
    s.brake.loadOutputLimit = true;
    return s;
}

using Messages = std::vector<Matcher<const std::string&>>;

// Builds the one message for a file of another kind. For example, notASettingsFile("x") matches
// "The file is not a settings file of this unit: x. Nothing was loaded.".
Matcher<const std::string&> notASettingsFile(const char* reason) {
    return StrEq(std::string("The file is not a settings file of this unit: ") + reason +
                 ". Nothing was loaded.");
}

// result is what loadSettingsFromFile must return. In this table it is 0 for a load, -1 when the
// filter dialog is cancelled, 2, 3 or 4 for a file of another kind, and 100 for any other failure.
struct LoadCase {
    const char* file;                     // under config/load/
    std::optional<LoadSelection> answer;  // of the filter dialog; nullopt cancels
    int result;
    // Must match the sink's texts one for one and in order.
    Messages messages;
    std::function<void(Pedals&)> loaded;  // what the load changes; nullptr: nothing
};

const LoadCase kLoadCases[] = {
    // Whole loads and the filter
    {"all_curves_v11.xml", LoadSelection{}, 0, {}, allCurves},
    {"reordered_no_comments.xml", LoadSelection{}, 0, {}, allCurves},
    {"bom_crlf.xml", LoadSelection{}, 0, {}, allCurves},
    {"all_curves_v11.xml",
     withoutAdjustment(),
     0,
     {},
     [](Pedals& p) {
         // Without the adjustment boxes, only the dead zones and the brake limit come over; every
         // curve kind and curve parameter keeps its tuned value.
         p.clutch.DeadZoneMin = 500;
         p.clutch.DeadZoneMax = 100;
         p.brake.DeadZoneMin = 50;
         p.brake.DeadZoneMax = 1000;
         p.brake.BrakeOutputLimit = 900;
         p.throttle.DeadZoneMin = 0;
         p.throttle.DeadZoneMax = 7;
     }},
    {"all_curves_v11.xml", onlyClutchStart(), 0, {}, [](Pedals& p) { p.clutch.DeadZoneMin = 500; }},
    {"all_curves_v11.xml", onlyBrakeStart(), 0, {}, [](Pedals& p) { p.brake.DeadZoneMin = 50; }},
    {"all_curves_v11.xml", onlyBrakeLimit(), 0, {}, [](Pedals& p) { p.brake.BrakeOutputLimit = 900; }},
    {"all_curves_v11.xml", nothingSelected(), 0, {}, [](Pedals&) {}},
    {"all_curves_v11.xml", std::nullopt, -1, {}, nullptr},

    // Clamping
    {"clamp_high.xml",
     LoadSelection{},
     0,
     {},
     [](Pedals& p) {
         // These are the values clamp_high.xml is expected to end up as. The ceilings show as dead
         // zones 10000, one-point offset and value 990, brake limit 1000 and exponent
         // kExponentZero + 32000.
         p.clutch.DeadZoneMin = 10000;
         p.clutch.DeadZoneMax = 10000;
         p.clutch.CalcType = OnePoint;
         p.clutch.OnePointOffset = 990;
         p.clutch.OnePointValue = 990;
         p.brake.DeadZoneMin = 10000;
         p.brake.DeadZoneMax = 10000;
         p.brake.BrakeOutputLimit = 1000;
         p.brake.CalcType = MultiPoint;
         p.brake.MultiPointArray = {1000, 1000, 1000, 999, 0, 0, 0, 0, 1000};
         p.throttle.DeadZoneMin = 0;
         p.throttle.DeadZoneMax = 0;
         p.throttle.CalcType = Exponential;
         p.throttle.Exponent = kExponentZero + 32000;
     }},
    {"clamp_low.xml",
     LoadSelection{},
     0,
     {},
     [](Pedals& p) {
         // The floors for clamp_low.xml are dead zones and brake limit 0 and exponent 767.
         p.clutch.DeadZoneMin = 0;
         p.clutch.DeadZoneMax = 0;
         p.clutch.CalcType = Linear;
         p.brake.DeadZoneMin = 0;
         p.brake.DeadZoneMax = 0;
         p.brake.BrakeOutputLimit = 0;
         p.brake.CalcType = Exponential;
         p.brake.Exponent = 767;
         p.throttle.DeadZoneMin = 0;
         p.throttle.DeadZoneMax = 0;
         p.throttle.CalcType = MultiPoint;
         p.throttle.MultiPointArray = {0, 0, 0, 1, 2, 3, 4, 5, 6};
     }},
    {"clamp_low_onepoint.xml",
     LoadSelection{},
     0,
     {},
     [](Pedals& p) {
         // All three channels end Linear with zero dead zones. The loop then switches only the
         // clutch back to OnePoint, whose offset and value meet their floor of 10.
         for (Channel* c : {&p.clutch, &p.brake, &p.throttle}) {
             c->DeadZoneMin = c->DeadZoneMax = 0;
             c->CalcType = Linear;
         }
         p.brake.BrakeOutputLimit = 0;
         p.clutch.CalcType = OnePoint;
         p.clutch.OnePointOffset = 10;
         p.clutch.OnePointValue = 10;
     }},

    // Number texts
    {"blanks_and_sign.xml",
     LoadSelection{},
     0,
     {},
     [](Pedals& p) {
         // The blanks and sign in this file's number texts are expected to be accepted. They read
         // as clutch dead zones of 250, and the rest is as in all_curves_v11.xml.
         allCurves(p);
         p.clutch.DeadZoneMin = 250;
         p.clutch.DeadZoneMax = 250;
     }},
    {"decimal_value.xml",
     LoadSelection{},
     100,
     {StrEq("Numeric convert error \"2.5\" in DeadZoneMin"),
      StrEq("Format error: \"2.5\" in QuorvaneConfig/Clutch/DeadZoneMin is not a whole number")},
     nullptr},
    {"empty_value.xml",
     LoadSelection{},
     100,
     {StrEq("Numeric convert error \"\" in MaxBrakeForce"),
      StartsWith("Format error: \"\" in QuorvaneConfig/Brake")},
     nullptr},
    {"beyond_32_bits.xml",
     LoadSelection{},
     100,
     {StrEq("Overflow error: \"-2147483649\" in QuorvaneConfig/Brake/ExpValue is beyond 32 bits")},
     nullptr},
    {"value_not_a_number.xml",
     LoadSelection{},
     100,
     {StrEq("Format error: \"45O\" in QuorvaneConfig/Throttle/Values/Value is not a whole number")},
     nullptr},
    {"value_beyond_32_bits.xml",
     LoadSelection{},
     100,
     {StartsWith("Overflow error: \"2147483648\"")},
     nullptr},
    {"eight_values.xml",
     LoadSelection{},
     100,
     {StrEq("Count error: Values count error: 8(but need 9) in QuorvaneConfig/Throttle/Values")},
     nullptr},

    // Versions, names and missing parts
    {"v10_break.xml", LoadSelection{}, 0, {}, fromV10},
    {"v10_names_marked_v11.xml",
     LoadSelection{},
     100,
     {StrEq("Missing element: \"Brake\" in QuorvaneConfig")},
     nullptr},
    {"v10_names_marked_v11.xml",
     onlyBrakeLimit(),
     100,
     {StrEq("Missing element: \"Brake\" in QuorvaneConfig")},
     nullptr},
    {"v10_names_marked_v11.xml",
     withoutBrake(),
     0,
     {},
     [](Pedals& p) {
         // Copies the current pedals, applies the 1.0 values to the copy and takes back only
         // clutch and throttle, so the brake keeps its tuned values. The two cases above show that
         // any ticked brake box, even just the limit, needs the missing Brake element.
         Pedals v10 = p;
         fromV10(v10);
         p.clutch = v10.clutch;
         p.throttle = v10.throttle;
     }},
    {"v11_names_marked_v10.xml",
     LoadSelection{},
     100,
     {StrEq("Missing element: \"Break\" in QuorvaneConfig")},
     nullptr},
    {"missing_clutch_deadzonemax.xml",
     LoadSelection{},
     100,
     {StrEq("Missing element: \"DeadZoneMax\" in QuorvaneConfig/Clutch")},
     nullptr},
    {"missing_clutch_deadzonemax.xml",
     withoutClutchEnd(),
     0,
     {},
     [](Pedals& p) {
         // The clutch's end dead zone is missing from the file and its box is cleared, so it keeps
         // the tuned value while everything else gets the all_curves values.
         const int keptEnd = p.clutch.DeadZoneMax;
         allCurves(p);
         p.clutch.DeadZoneMax = keptEnd;
     }},
    {"missing_values.xml",
     LoadSelection{},
     100,
     {StrEq("Missing element: \"Values\" in QuorvaneConfig/Throttle")},
     nullptr},
    {"missing_throttle.xml",
     LoadSelection{},
     100,
     {StrEq("Missing element: \"Throttle\" in QuorvaneConfig")},
     nullptr},
    {"missing_throttle.xml",
     withoutThrottle(),
     0,
     {},
     [](Pedals& p) {
         // The throttle element is missing and deselected, so clutch and brake still load while
         // the throttle keeps its tuned fields.
         clutchFromAllCurves(p.clutch);
         brakeFromAllCurves(p.brake);
     }},
    {"missing_version.xml",
     LoadSelection{},
     100,
     {StrEq("Missing attribute: \"version\" in QuorvaneConfig")},
     nullptr},
    {"missing_model.xml",
     LoadSelection{},
     100,
     {StrEq("Missing attribute: \"model\" in QuorvaneConfig")},
     nullptr},

    // Not a settings file of this unit
    {"other_root.xml",
     LoadSelection{},
     2,
     {notASettingsFile("it has no \"QuorvaneConfig\" root element")},
     nullptr},
    {"version_unsupported.xml",
     LoadSelection{},
     3,
     {notASettingsFile("its version is neither 1.0 nor 1.1")},
     nullptr},
    {"model_case.xml", LoadSelection{}, 4, {notASettingsFile("it was written for another model")}, nullptr},
    {"model_other.xml", LoadSelection{}, 4, {notASettingsFile("it was written for another model")}, nullptr},

    // Not XML at all
    {"not_well_formed.xml", LoadSelection{}, 100, {StartsWith("XML error: ")}, nullptr},
    {"truncated.xml", LoadSelection{}, 100, {StartsWith("XML error: Premature end of document")}, nullptr},
    {"empty.xml", LoadSelection{}, 100, {StartsWith("XML error: ")}, nullptr},
    {"binary.bin", LoadSelection{}, 100, {StartsWith("XML error: ")}, nullptr},
    {"not_xml.txt", LoadSelection{}, 100, {StartsWith("XML error: ")}, nullptr},
    {"no_such_file.xml", LoadSelection{}, 100, {StartsWith("File error: \"")}, nullptr},
};

// The file command with everything it reaches recorded: sends, editor refreshes, questions.
class LoadCommand {
public:
    // Each callback appends to events: the channel index on a send, a refresh, or the filter
    // question, which then returns the answer copied into the lambda. messages is declared before
    // commands_, so it is built before being handed over; keep that member order.
    explicit LoadCommand(std::optional<LoadSelection> answer)
        : commands_({[this](Channel& c) { events.push_back("send " + std::to_string(c.index())); },
                     [this] { events.push_back("refresh editors"); },
                     [this, answer] {
                         events.push_back("ask filter");
                         return answer;
                     }},
                    messages) {}

    int run(const QString& file, Pedals& pedals) {
        return commands_.loadSettingsFromFile(file, pedals.clutch, pedals.brake, pedals.throttle);
    }

    RecordingMessageSink messages;
    std::vector<std::string> events;

private:
    SettingsFileCommands commands_;
};

void expectSamePedals(const Pedals& actual, const Pedals& expected) {
    EXPECT_EQ(describe(actual.clutch), describe(expected.clutch));
    EXPECT_EQ(describe(actual.brake), describe(expected.brake));
    EXPECT_EQ(describe(actual.throttle), describe(expected.throttle));
}

TEST(SettingsLoad, FileTable) {
    // A case with a nullptr change expects the load to leave every field as it was, whatever the
    // result.
    for (const auto& c : kLoadCases) {
        SCOPED_TRACE(c.file);
        Pedals pedals = tunedPedals();
        Pedals expected = pedals;
        if (c.loaded) {
            c.loaded(expected);
        }
        LoadCommand command(c.answer);
        EXPECT_EQ(command.run(configData("load/") + QString::fromLatin1(c.file), pedals), c.result);
        EXPECT_THAT(command.messages.texts, ElementsAreArray(c.messages));
        expectSamePedals(pedals, expected);

        // Only a whole load reaches the unit and the editors.
        std::vector<std::string> afterQuestion;
        // A Loaded result must send channel indexes 0, 1 and 2 in that order and then refresh the
        // editors. Any other result must send and refresh nothing.
        if (c.result == LoadResult::Loaded) {
            afterQuestion = {"send 0", "send 1", "send 2", "refresh editors"};
        }
        // When the filter question is asked, it comes first. Dropping it lets cases refused before
        // the question and cases that ask share one expectation; the next test checks separately
        // when it must not be asked.
        if (!command.events.empty() && command.events.front() == "ask filter") {
            command.events.erase(command.events.begin());
        }
        EXPECT_EQ(command.events, afterQuestion);
    }
}

TEST(SettingsLoad, FileNotOfThisUnitIsRefusedBeforeAskingWhatToLoad) {
    // Three files of another kind and one that is not XML; none of them may bring up even the
    // filter question.
    for (const char* file :
         {"other_root.xml", "version_unsupported.xml", "model_case.xml", "not_well_formed.xml"}) {
        SCOPED_TRACE(file);
        Pedals pedals;
        LoadCommand command(LoadSelection{});
        command.run(configData("load/") + QString::fromLatin1(file), pedals);
        EXPECT_THAT(command.events, IsEmpty());
    }
}

TEST(SettingsLoad, FailedLoadLeavesEarlierPedalsUntouched) {
    // eight_values.xml fails on the throttle, after clutch and brake have been read.
    Pedals pedals = tunedPedals();
    const Pedals before = pedals;
    LoadCommand command(LoadSelection{});
    // Loading is all or nothing: clutch and brake, already read before the throttle fails, must
    // not have been written.
    EXPECT_EQ(command.run(configData("load/eight_values.xml"), pedals), LoadResult::Failed);
    expectSamePedals(pedals, before);
}

// The loader itself is silent about files of another kind; saying so is the command's job.
TEST(SettingsLoad, LoaderGivesNotASettingsFileCodesWithoutMessages) {
    // 2, 3 and 4 are the codes for a foreign root element, an unsupported version and another
    // model, matching the table above.
    const struct {
        const char* file;
        int result;
    } cases[] = {{"other_root.xml", 2}, {"version_unsupported.xml", 3}, {"model_case.xml", 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Pedals pedals;
        RecordingMessageSink messages;
        bool asked = false;
        const int result = loadKorvixSettings(
            configData("load/") + QString::fromLatin1(c.file), pedals.clutch, pedals.brake, pedals.throttle,
            [&] {
                asked = true;
                return std::optional<LoadSelection>(LoadSelection{});
            },
            messages);
        EXPECT_EQ(result, c.result);
        // The selection callback is never reached and no message is written; the notASettingsFile
        // texts in the table come from the command around this call.
        EXPECT_FALSE(asked);
        EXPECT_THAT(messages.texts, IsEmpty());
    }
}

// A file of tiny elements took 50 times its size in memory and ended the program; a FIFO held
// the window in open() for good. Both are refused before anything is parsed or asked.
TEST(SettingsLoad, RefusesLargeFilesAndWhatIsNotARegularFileBeforeParsing) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    // A named pipe at a path ending in .xml; opening it for reading would block until a writer
    // appears, so the load must turn it away first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString tooLarge = dir.filePath(QStringLiteral("tiny_elements.xml"));
    {
        QByteArray bytes = "<QuorvaneConfig version=\"1.1\" model=\"korvix\">";
        // Grows the file four bytes at a time until it is larger than kMaxSettingsFileSize, so it
        // ends 1 to 4 bytes over the limit.
        while (bytes.size() <= qsizetype(kMaxSettingsFileSize)) {
            bytes += "<a/>";
        }
        QFile file(tooLarge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The same wording serves the FIFO, the temporary folder itself and the character device
    // /dev/zero.
    const std::string notRegular = "\" is not a regular file (a folder, pipe or device cannot be read).";
    const struct {
        QString path;
        std::string message;
    } cases[] = {
        {tooLarge,
         "File error: \"" + tooLarge.toStdString() +
             "\" is larger than 1048576 bytes, more than such a file can hold. Nothing was loaded."},
        {fifo, "File error: \"" + fifo.toStdString() + notRegular + " Nothing was loaded."},
        {dir.path(), "File error: \"" + dir.path().toStdString() + notRegular + " Nothing was loaded."},
        {QStringLiteral("/dev/zero"), "File error: \"/dev/zero" + notRegular + " Nothing was loaded."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Pedals pedals = tunedPedals();
        const Pedals before = pedals;
        LoadCommand command(LoadSelection{});
        // Each path must fail with exactly one message, ask and send nothing, and leave the tuned
        // pedals as they were.
        EXPECT_EQ(command.run(c.path, pedals), LoadResult::Failed);
        EXPECT_THAT(command.messages.texts, ElementsAre(c.message));
        EXPECT_THAT(command.events, IsEmpty());
        expectSamePedals(pedals, before);
    }
}

TEST(SettingsLoad, FileOfExactlyTheLargestSizeLoads) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("padded.xml"));
    QByteArray bytes = fileBytes(configData("load/all_curves_v11.xml"));
    // The comment adds 8 bytes around its x's: 4 for "<!--", 3 for "-->" and 1 for the newline.
    // With a 900-byte fixture the x count is kMaxSettingsFileSize - 908, so the total is exactly
    // the limit.
    bytes += "<!--" + QByteArray(qsizetype(kMaxSettingsFileSize) - bytes.size() - 8, 'x') + "-->";
    bytes += '\n';
    ASSERT_EQ(bytes.size(), qsizetype(kMaxSettingsFileSize));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    Pedals pedals = tunedPedals();
    LoadCommand command(LoadSelection{});
    // A file of exactly the limit still loads, so the size check refuses only files larger than
    // it.
    EXPECT_EQ(command.run(path, pedals), LoadResult::Loaded);
    EXPECT_THAT(command.messages.texts, IsEmpty());
}

// Running out of memory anywhere in a load is reported like any failed load.
TEST(SettingsLoad, AllocationFailureIsReportedAndChangesNothing) {
    Pedals pedals = tunedPedals();
    const Pedals before = pedals;
    RecordingMessageSink messages;
    const QString path = configData("load/all_curves_v11.xml");
    // The filter callback throws std::bad_alloc, so the failure comes after the file has been
    // checked and before any channel is written.
    const int result = loadKorvixSettings(
        path, pedals.clutch, pedals.brake, pedals.throttle,
        []() -> std::optional<LoadSelection> { throw std::bad_alloc(); }, messages);
    EXPECT_EQ(result, LoadResult::Failed);
    EXPECT_THAT(messages.texts, ElementsAre("Memory error: there is not enough memory to load \"" +
                                            path.toStdString() + "\". Nothing was loaded."));
    expectSamePedals(pedals, before);
}

}  // namespace
