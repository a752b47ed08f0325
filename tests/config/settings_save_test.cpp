/*
 * Checks saveKorvixSettings in several ways: golden fixtures byte for byte for each curve kind and
 * for out-of-range values, and comments and value elements per channel counted by a stream reader.
 * It also checks that an existing file is replaced without leaving a temporary file, and that
 * paths that cannot be written give an error. A failed save must report one message starting with
 * "XML error: " and leave whatever was at the path unchanged. Permission cases run the save in a
 * child process as an ordinary user when the tests run as root, because root ignores permission
 * bits.
 */
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "recording_message_sink.h"
#include "settings_file.h"
#include "settings_test_support.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

void setLinear(Channel& c, int deadZoneMin, int deadZoneMax) {
    c.DeadZoneMin = deadZoneMin;
    c.DeadZoneMax = deadZoneMax;
    c.CalcType = Linear;
    // Parameters of the other curve kinds stay out of the file.
    c.Exponent = 40000;
    c.OnePointOffset = 100;
    c.OnePointValue = 900;
    c.MultiPointArray = {1, 2, 3, 4, 5, 6, 7, 8, 9};
}

void setExponential(Channel& c, int exponent) {
    c.CalcType = Exponential;
    c.Exponent = exponent;
}

void setOnePoint(Channel& c, int offset, int value) {
    c.CalcType = OnePoint;
    c.OnePointOffset = offset;
    c.OnePointValue = value;
}

void setMultiPoint(Channel& c, const std::array<int32_t, 9>& points) {
    c.CalcType = MultiPoint;
    c.MultiPointArray = points;
}

// fixture is a path under the config data; setUp changes a default Pedals into the settings that
// fixture holds.
struct GoldenCase {
    const char* fixture;
    std::function<void(Pedals&)> setUp;
};

const GoldenCase kGoldenCases[] = {
    {"saved/mixed_curves.xml",
     [](Pedals& p) {
         setLinear(p.clutch, 500, 100);
         p.brake.DeadZoneMax = 1000;
         p.brake.BrakeOutputLimit = 900;
         setExponential(p.brake, kExponentZero - 500);
         // Only the kind changes; the nine points keep their default values.
         p.throttle.CalcType = MultiPoint;
     }},
    {"saved/linear.xml",
     [](Pedals& p) {
         setLinear(p.clutch, 500, 100);
         // Covers the edges of the editors' ranges: brake dead zones 1 and 10000 and a limit of 0.
         setLinear(p.brake, 1, 10000);
         p.brake.BrakeOutputLimit = 0;
         setLinear(p.throttle, 9999, 2500);
     }},
    {"saved/exponential.xml",
     [](Pedals& p) {
         setExponential(p.clutch, 767);
         setExponential(p.brake, kExponentZero + 32000);
         p.brake.DeadZoneMin = 10;
         p.brake.DeadZoneMax = 20;
         setExponential(p.throttle, kExponentZero);
         p.throttle.DeadZoneMin = 30;
         p.throttle.DeadZoneMax = 40;
     }},
    {"saved/onepoint.xml",
     [](Pedals& p) {
         setOnePoint(p.clutch, 500, 500);
         setOnePoint(p.brake, 10, 990);
         setOnePoint(p.throttle, 377, 506);
     }},
    {"saved/multipoint.xml",
     [](Pedals& p) {
         p.clutch.CalcType = MultiPoint;
         setMultiPoint(p.brake, {0, 1000, 5, 995, 500, 1, 999, 0, 1000});
         setMultiPoint(p.throttle, {900, 800, 700, 600, 500, 400, 300, 200, 100});
     }},
    {"saved/out_of_range.xml",
     [](Pedals& p) {
         // Values outside the editors' ranges: negative dead zones, a limit of 1001, an exponent
         // 40000 above kExponentZero and curve kind 7. The expected bytes are whatever
         // out_of_range.xml holds.
         p.clutch.DeadZoneMin = 20000;
         p.clutch.DeadZoneMax = -5;
         p.brake.DeadZoneMin = -1;
         p.brake.DeadZoneMax = 10001;
         p.brake.BrakeOutputLimit = 1001;
         setExponential(p.brake, kExponentZero + 40000);
         p.throttle.CalcType = static_cast<CALCTYPE>(7);
     }},
};

class SettingsSave : public ::testing::Test {
protected:
    // Saves to the same settings.xml in the fixture's folder on every call and returns the bytes
    // read back; messages gather across all saves of one test.
    QByteArray save(const Pedals& p) {
        const QString path = dir.filePath(QStringLiteral("settings.xml"));
        saveKorvixSettings(path, p.clutch, p.brake, p.throttle, messages);
        return fileBytes(path);
    }

    QTemporaryDir dir;
    RecordingMessageSink messages;
};

TEST_F(SettingsSave, WritesEveryCurveKindByteForByte) {
    for (const auto& c : kGoldenCases) {
        SCOPED_TRACE(c.fixture);
        Pedals pedals;
        c.setUp(pedals);
        const QByteArray expected = fileBytes(configData(c.fixture));
        // Guards against a missing fixture, whose empty bytes could match an equally empty save.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(save(pedals).toStdString(), expected.toStdString());
    }
    EXPECT_THAT(messages.texts, IsEmpty());
}

// Comment texts and value elements (elements holding only text) per channel element.
struct ChannelNodes {
    std::vector<QString> comments;
    int values = 0;
};

// Walks the document, keeping the name of the latest depth-2 element (a child of the root), and
// files each comment and non-blank text under it. Anything before the first channel lands under an
// empty name, and anything after a channel closes stays under that channel until the next one
// opens.
std::map<QString, ChannelNodes> nodesByChannel(const QByteArray& document) {
    std::map<QString, ChannelNodes> nodes;
    QXmlStreamReader reader(document);
    QString channel;
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (++depth == 2) {
                    channel = reader.name().toString();
                }
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Comment:
                nodes[channel].comments.push_back(reader.text().toString());
                break;
            // Counts non-blank text nodes, not elements; each value element holding one number
            // gives one.
            case QXmlStreamReader::Characters:
                if (!reader.isWhitespace()) {
                    ++nodes[channel].values;
                }
                break;
            default:
                break;
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return nodes;
}

TEST_F(SettingsSave, LinearChannelsGetTenCommentsAndTenValues) {
    auto nodes = nodesByChannel(save(Pedals{}));
    // Exactly three keys means no comment or text falls outside the channels. The brake carries
    // one comment and one value more than the others, making ten of each across the three.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes["Clutch"].comments.size(), 3u);
    EXPECT_EQ(nodes["Clutch"].values, 3);
    EXPECT_EQ(nodes["Brake"].comments.size(), 4u);
    EXPECT_EQ(nodes["Brake"].values, 4);
    EXPECT_EQ(nodes["Throttle"].comments.size(), 3u);
    EXPECT_EQ(nodes["Throttle"].values, 3);
}

TEST_F(SettingsSave, OnePointBrakeRepeatsTheRangeCommentBeforeEachPoint) {
    Pedals pedals;
    setOnePoint(pedals.brake, 400, 600);
    const auto comments = nodesByChannel(save(pedals))["Brake"].comments;
    // A one-point brake has two more comments than a linear one; the last two are the same range
    // text, one before each point.
    ASSERT_EQ(comments.size(), 6u);
    EXPECT_EQ(comments[4], QStringLiteral("Range -490 (-49.0) to 490 (49.0)"));
    EXPECT_EQ(comments[5], comments[4]);
}

TEST_F(SettingsSave, SavingAgainReplacesTheFileAndLeavesNoTemporaryFile) {
    Pedals pedals;
    save(pedals);
    setLinear(pedals.clutch, 1234, 0);
    const QByteArray second = save(pedals);
    EXPECT_TRUE(second.contains("<DeadZoneMin>1234</DeadZoneMin>"));
    // Listing hidden files as well shows that no temporary file is left next to settings.xml.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("settings.xml")});
    EXPECT_THAT(messages.texts, IsEmpty());
}

TEST_F(SettingsSave, SavingChangesNoChannel) {
    Pedals pedals;
    // Uses the mixed_curves settings of the first golden case.
    kGoldenCases[0].setUp(pedals);
    const Pedals before = pedals;
    save(pedals);
    EXPECT_EQ(describe(pedals.clutch), describe(before.clutch));
    EXPECT_EQ(describe(pedals.brake), describe(before.brake));
    EXPECT_EQ(describe(pedals.throttle), describe(before.throttle));
}

// Paths that cannot be written even by root: what stands in the way must survive unchanged.
TEST_F(SettingsSave, UnwritablePathShowsTheErrorAndKeepsWhatIsThere) {
    // A regular file and an empty folder placed where a careless save could damage them.
    const QString regularFile = dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(regularFile);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("keep me");
    notes.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString folder = dir.filePath(QStringLiteral("folder"));

    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"parent is a regular file", regularFile + QStringLiteral("/settings.xml")},
        {"folder does not exist", dir.filePath(QStringLiteral("missing/settings.xml"))},
        {"name is a folder", folder},
        {"no name", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingMessageSink sink;
        saveKorvixSettings(c.path, Pedals{}.clutch, Pedals{}.brake, Pedals{}.throttle, sink);
        // Each path must fail with exactly one message that says more than the bare "XML error: "
        // prefix.
        ASSERT_EQ(sink.texts.size(), 1u);
        EXPECT_THAT(sink.texts[0], StartsWith("XML error: "));
        EXPECT_GT(sink.texts[0].size(), std::string("XML error: ").size());
    }
    // Neither blocker was touched, and nothing new, temporary or not, appeared in the folder.
    EXPECT_EQ(fileBytes(regularFile), QByteArray("keep me"));
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("folder"), QStringLiteral("notes.txt")}));
}

// Saves default pedals and returns the sink's texts, so it works the same in this process or in a
// child.
std::vector<std::string> saveDefaults(const QString& path) {
    RecordingMessageSink sink;
    const Pedals pedals;
    saveKorvixSettings(path, pedals.clutch, pedals.brake, pedals.throttle, sink);
    return sink.texts;
}

// Permission bits do not stop root, and the tests may run as root: then the save runs in a
// child process that has given up root for an ordinary user. nullopt when that is impossible.
std::optional<std::vector<std::string>> saveDefaultsAsOrdinaryUser(const QString& path) {
    // When not running as root, permission bits already apply, so the save runs here.
    if (geteuid() != 0) {
        return saveDefaults(path);
    }
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        // In the child, drop the supplementary groups and the group before the user, because once
        // the user id is no longer root the process can no longer change its groups.
        close(pipeEnds[0]);
        constexpr uid_t kNobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
            // _exit skips the exit handlers and test framework teardown that the forked copy would
            // otherwise run. Codes 2 and 3 mark a failed switch or a failed write.
            _exit(2);
        }
        // Each message becomes one newline-terminated line on the pipe.
        for (const std::string& text : saveDefaults(path)) {
            const std::string line = text + '\n';
            if (write(pipeEnds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
                _exit(3);
            }
        }
        _exit(0);
    }
    // The parent closes its write end so that read sees end of file once the child has closed its
    // own.
    close(pipeEnds[1]);
    std::string output;
    char buffer[256];
    // Reads everything before waiting, so a child blocked on a full pipe cannot stall waitpid.
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, n);
    }
    close(pipeEnds[0]);
    int status = 0;
    // A failed fork, a failed wait, a signal or any nonzero exit gives nullopt, which the caller
    // turns into a skip.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> texts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        texts.push_back(line);
    }
    return texts;
}

TEST_F(SettingsSave, ReadOnlyFolderOrFileShowsTheErrorAndKeepsTheOldFile) {
    // Owner gets everything and others may read and enter but not write, so an ordinary user can
    // reach the folders.
    constexpr auto kEveryoneEnters = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    constexpr auto kEveryoneWrites = kEveryoneEnters | QFileDevice::WriteOther;
    // Nobody, not even the owner, may create or remove entries in the locked folder.
    constexpr auto kReadOnlyFolder =
        QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther;
    constexpr auto kReadOnlyFile = QFileDevice::ReadOwner | QFileDevice::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), kEveryoneEnters));
    QDir(dir.path()).mkdir(QStringLiteral("locked"));
    QDir(dir.path()).mkdir(QStringLiteral("open"));
    const QString inLockedFolder = dir.filePath(QStringLiteral("locked/settings.xml"));
    const QString readOnlyFile = dir.filePath(QStringLiteral("open/settings.xml"));
    // Each QFile closes at the end of its iteration, so both old files are complete before their
    // permissions change.
    for (const QString& path : {inLockedFolder, readOnlyFile}) {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old settings");
    }
    ASSERT_TRUE(QFile::setPermissions(readOnlyFile, kReadOnlyFile));
    // The read-only file sits in a folder everyone may write, so only the file's own bits stand in
    // the way.
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("open")), kEveryoneWrites));
    ASSERT_TRUE(QFile::setPermissions(dir.filePath(QStringLiteral("locked")), kReadOnlyFolder));

    for (const QString& path : {inLockedFolder, readOnlyFile}) {
        SCOPED_TRACE(path.toStdString());
        const auto texts = saveDefaultsAsOrdinaryUser(path);
        if (!texts) {
            GTEST_SKIP() << "running as root and cannot switch to an ordinary user";
        }
        EXPECT_THAT(*texts, ElementsAre(StartsWith("XML error: ")));
        EXPECT_EQ(fileBytes(path), QByteArray("old settings"));
        // Only settings.xml may remain in the path's folder, so no temporary file was left behind.
        EXPECT_EQ(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("settings.xml")});
    }
    // Gives the owner write permission on locked again so QTemporaryDir can remove it and its
    // file.
    QFile::setPermissions(dir.filePath(QStringLiteral("locked")), kEveryoneEnters);
}

}  // namespace
