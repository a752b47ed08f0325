/*
 * Tests the local-socket protocol through which a second copy of the program asks a running window
 * to act. RemoteClient sends requests built by RemoteRequests. RemoteServer reads length-prefixed
 * JSON frames, checks them and passes them to a RemoteHandler, and RemoteAnswer carries the
 * replies back. The fixture starts a server on a socket in a temporary folder, and that server
 * works only while this thread runs Qt events. So clients run on another thread through
 * fromAnotherThread, or RawConnection clients are driven through serveUntil. The tests cover the
 * round trip, request and launch-field checks, malformed frames, connection and time bounds, peer
 * users, the socket's folder and fairness under a flood.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <future>
#include <thread>

#include <sys/stat.h>

#include "another_user.h"
#include "crashed_copy.h"
#include "private_folder.h"
#include "raw_connection.h"
#include "remote_client.h"
#include "remote_server.h"
#include "wait_until.h"

namespace {

using namespace std::chrono_literals;

// Answers as a window would, and remembers what it was asked.
class RecordingHandler : public RemoteHandler {
public:
    // Keeps the launch so tests can see which startup id and token passed the server's checks.
    RemoteAnswer activate(const LaunchActivation& launch) override {
        asked << QStringLiteral("activate");
        launches.push_back(launch);
        return RemoteAnswer::done();
    }
    // Answers with the units and unopened devices held below, whatever a test has set them to.
    RemoteAnswer list() override {
        asked << QStringLiteral("list");
        return RemoteAnswers::units(units, unopened);
    }
    RemoteAnswer get(const QString& serial) override {
        asked << QStringLiteral("get ") + serial;
        // The work the window does for a get: saving the settings file.
        std::this_thread::sleep_for(getTakes);
        // Runs after the delay, so a test can act at a known point in a stream of gets, as the
        // flood test does after ten of them.
        if (whileGetting) {
            whileGetting();
        }
        return RemoteAnswers::settings(settings);
    }
    // Always fails with a fixed reason, so the round trip shows that a failure from the window
    // reaches the client as its error.
    RemoteAnswer apply(const ApplyRequest& request) override {
        asked << QStringLiteral("apply");
        applied = request;
        return RemoteAnswer::failed(QStringLiteral("XML error: refused"));
    }
    // The parameter arrives as the index the server resolved from its name, and the direction as a
    // flag.
    RemoteAnswer step(const StepRequest& request) override {
        asked << QStringLiteral("step %1 %2").arg(request.parameter).arg(request.up ? "up" : "down");
        return RemoteAnswer::done();
    }

    // Every call the server passed on, in order, as text; empty means the server refused before
    // reaching the handler.
    QStringList asked;
    std::vector<LaunchActivation> launches;
    // Two opened units and one device path that could not be opened, with its error number, for
    // the list answer to carry.
    std::vector<RemoteUnit> units = {{1, "01A2", 23, "2019/3/7"}, {2, "01A3", 22, "???"}};
    std::vector<RemoteUnopenedUnit> unopened = {{"/dev/hidraw7", 13}};
    QByteArray settings;
    ApplyRequest applied;
    // A delay and a hook for each get; zero and empty unless a test sets them.
    std::chrono::milliseconds getTakes{0};
    std::function<void()> whileGetting;
};

// Runs `calls` on a thread of its own, as another process would, while this thread serves.
template <typename Calls>
auto fromAnotherThread(Calls calls) {
    // std::launch::async forces a real thread, so the blocking client calls cannot stall the
    // server's event loop on this thread.
    auto result = std::async(std::launch::async, calls);
    // This thread keeps handling events, which is how the server accepts and answers, until the
    // calls finish or 10 s pass. If the bound is hit the expectation fails, and get() below still
    // waits for the thread.
    EXPECT_TRUE(waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return result.wait_for(0s) == std::future_status::ready;
        },
        10s))
        << "the client finished";
    return result.get();
}

// Connects one client, sends one request and waits up to bound for the answer. A failed connection
// becomes a failed answer, so callers compare errors one way. The lambda captures by reference,
// which works because fromAnotherThread returns only after it ends.
RemoteAnswer askOnce(const QString& path, const QJsonObject& request, std::chrono::milliseconds bound) {
    return fromAnotherThread([&] {
        RemoteClient client(path);
        return client.connectToWindow(5s) ? client.call(request, bound)
                                          : RemoteAnswer::failed("not connected");
    });
}

class RemoteProtocolTest : public ::testing::Test {
protected:
    // Every fixture test starts with a server listening on window.socket in a fresh temporary
    // folder.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QString error;
        ASSERT_TRUE(server.listen(path, error)) << error.toStdString();
    }

    // Sends raw bytes and collects the answer frames until the window closes the connection.
    std::vector<RemoteAnswer> sendRaw(const QByteArray& bytes) {
        // Bypasses RemoteClient to send bytes no client would make. It reads until the window
        // closes or 5 s pass with nothing to read, and decodes every whole frame after each read.
        return fromAnotherThread([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            std::vector<RemoteAnswer> answers;
            if (!socket.waitForConnected(5000)) {
                return answers;
            }
            socket.write(bytes);
            socket.waitForBytesWritten(5000);
            RemoteFrameReader reader;
            while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(5000)) {
                reader.append(socket.readAll());
                QJsonObject message;
                QString error;
                while (reader.next(message, error) == RemoteFrameReader::Status::Message) {
                    answers.push_back(RemoteAnswer::fromMessage(message));
                }
            }
            return answers;
        });
    }

    // Declared before path and server, so the folder exists when path is built and is removed only
    // after the server is destroyed, since members are destroyed in reverse order.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.socket"));
    RecordingHandler handler;
    RemoteServer server{handler};
};

TEST_F(RemoteProtocolTest, EveryRequestMakesTheRoundTripOnOneConnection) {
    QByteArray everyByte;
    // Every byte value from 0 to 255, so the settings must pass both ways unchanged, zeros and
    // non-text bytes included.
    for (int b = 0; b < 256; ++b) {
        everyByte.append(static_cast<char>(b));
    }
    handler.settings = everyByte;
    ApplyRequest apply{
        QStringLiteral("01A3"), {QStringLiteral("brake.adjusment")}, true, everyByte, true, 4242};

    const auto answers = fromAnotherThread([&] {
        RemoteClient client(path);
        std::vector<RemoteAnswer> got;
        if (client.connectToWindow(5s)) {
            // Six requests go over one connection in order, and the handler's record shows they
            // arrive in that same order.
            for (const QJsonObject& request :
                 {RemoteRequests::activate(), RemoteRequests::list(),
                  RemoteRequests::get(QStringLiteral("01A2")), RemoteRequests::apply(apply),
                  RemoteRequests::step(QStringLiteral("Clutch.One-Point-Horizontal"), true),
                  RemoteRequests::step(QStringLiteral("brake.maximum-brake-force"), false)}) {
                got.push_back(client.call(request, 5s));
            }
        }
        return got;
    });
    ASSERT_EQ(answers.size(), 6u);
    EXPECT_TRUE(answers[0].ok());
    const auto units = RemoteAnswers::units(answers[1]);
    ASSERT_TRUE(units);
    ASSERT_EQ(units->size(), 2u);
    EXPECT_EQ((*units)[1].serial, "01A3");
    EXPECT_EQ((*units)[1].firmwareVersion, 22);
    EXPECT_EQ((*units)[1].buildDate, "???");
    const auto unopened = RemoteAnswers::unopenedUnits(answers[1]);
    ASSERT_EQ(unopened.size(), 1u);
    EXPECT_EQ(unopened[0].path, "/dev/hidraw7");
    EXPECT_EQ(unopened[0].error, 13);
    EXPECT_EQ(RemoteAnswers::settings(answers[2]), everyByte);
    EXPECT_EQ(answers[3].error, "XML error: refused");
    EXPECT_TRUE(answers[4].ok());
    EXPECT_TRUE(answers[5].ok());
    // A step's parameter arrives as its index in the order the unknown-parameter error lists,
    // matched without regard to case. Clutch.One-Point-Horizontal is the seventh, index 6;
    // brake.maximum-brake-force is the first, index 0.
    EXPECT_EQ(handler.asked,
              (QStringList{"activate", "list", "get 01A2", "apply", "step 6 up", "step 0 down"}));
    EXPECT_EQ(handler.applied.serial, "01A3");
    EXPECT_EQ(handler.applied.only, QStringList{"brake.adjusment"});
    EXPECT_TRUE(handler.applied.store);
    EXPECT_TRUE(handler.applied.untilRestored);
    EXPECT_EQ(handler.applied.run, 4242);
    EXPECT_EQ(handler.applied.settings, everyByte);
}

struct LaunchCase {
    const char* what;
    QJsonObject request;
    LaunchActivation given;  // what the window is handed
};

// A second copy's startup id and activation token reach the window with `activate`; what no
// launcher makes is left out, and the window is raised all the same.
TEST_F(RemoteProtocolTest, ActivateCarriesTheLaunchersStartupIdAndToken) {
    const LaunchActivation both{QStringLiteral("kde-launch-12_TIME3456"), QStringLiteral("a1B2-c3_d4.e5")};
    // 512 characters is the longest startup id that is kept; the row with one more is dropped.
    const QString longest(512, u'x');
    // Builds an activate request with one field set by hand, to send values
    // RemoteRequests::activate would not make.
    const auto activateWith = [](const char* field, const QJsonValue& value) {
        QJsonObject request = RemoteRequests::activate();
        request[field] = value;
        return request;
    };
    // Each row gives what the window is expected to be handed. A field that is too long, not a
    // string, or holds a space, quote, backslash, line break or non-ASCII character arrives empty,
    // yet activate still succeeds.
    const LaunchCase cases[] = {
        {"both", RemoteRequests::activate(both), both},
        {"the id only", RemoteRequests::activate({both.startupId, {}}), {both.startupId, {}}},
        {"the token only", RemoteRequests::activate({{}, both.activationToken}), {{}, both.activationToken}},
        {"neither", RemoteRequests::activate(), {}},
        {"the longest", activateWith("startupId", longest), {longest, {}}},
        {"too long", activateWith("startupId", longest + u'x'), {}},
        {"a number", activateWith("startupId", 42), {}},
        {"a space", activateWith("activationToken", "a b"), {}},
        {"a quote", activateWith("startupId", "a\"b"), {}},
        {"a backslash", activateWith("activationToken", "a\\b"), {}},
        {"a line break", activateWith("startupId", "a\nb"), {}},
        {"not ASCII", activateWith("activationToken", QStringLiteral("caf\u00e9")), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared per row, so each request must hand the window exactly one launch.
        handler.launches.clear();
        EXPECT_TRUE(askOnce(path, c.request, 5s).ok());
        ASSERT_EQ(handler.launches.size(), 1u);
        EXPECT_EQ(handler.launches[0].startupId, c.given.startupId);
        EXPECT_EQ(handler.launches[0].activationToken, c.given.activationToken);
    }
    EXPECT_FALSE(RemoteRequests::activate().contains("startupId"))
        << "a copy without a launch sends no field";
}

TEST(LaunchActivation, IsTheLaunchersEnvironment) {
    ::setenv("DESKTOP_STARTUP_ID", "launcher-7_TIME99", 1);
    ::setenv("XDG_ACTIVATION_TOKEN", "token-8", 1);
    // With both launcher variables set, fromEnvironment reads each into its field; with neither
    // set it gives an empty LaunchActivation, and the test leaves both unset behind it.
    EXPECT_EQ(LaunchActivation::fromEnvironment(), (LaunchActivation{"launcher-7_TIME99", "token-8"}));
    ::unsetenv("DESKTOP_STARTUP_ID");
    ::unsetenv("XDG_ACTIVATION_TOKEN");
    EXPECT_EQ(LaunchActivation::fromEnvironment(), LaunchActivation{});
}

struct RefusedRequest {
    const char* what;
    QJsonObject request;
    const char* error;
};

TEST_F(RemoteProtocolTest, RequestsTheWindowCannotTakeAreAnsweredWithTheReason) {
    // Apply requests with one field replaced by a value of the wrong form.
    QJsonObject badSettings = RemoteRequests::apply({});
    badSettings["settings"] = "not base64!";
    QJsonObject badChoices = RemoteRequests::apply({});
    badChoices["only"] = "clutch.adjusment";
    QJsonObject numberChoices = RemoteRequests::apply({});
    numberChoices["only"] = QJsonArray{1};
    // The version must be the number 1, and the text "1" counts as no version. A step's direction
    // is case-sensitive, so "Up" is refused, even though its parameter name is matched without
    // regard to case.
    const RefusedRequest cases[] = {
        {"a newer version",
         {{"version", 2}, {"request", "list"}},
         "Protocol version 2 is not spoken here; this window speaks version 1."},
        {"no version",
         {{"request", "list"}},
         "Protocol version (none) is not spoken here; this window speaks version 1."},
        {"the version as text",
         {{"version", "1"}, {"request", "list"}},
         "Protocol version (none) is not spoken here; this window speaks version 1."},
        {"an unknown request",
         {{"version", 1}, {"request", "store"}},
         "Unknown request \"store\"; known requests: activate, list, get, apply, step."},
        {"no request",
         {{"version", 1}},
         "Unknown request \"\"; known requests: activate, list, get, apply, step."},
        {"settings not in base64", badSettings, "\"settings\" must be the settings file in base64."},
        {"choices not in a list", badChoices, "\"only\" must be a list of the load filter's choices."},
        {"choices not text", numberChoices, "\"only\" must be a list of the load filter's choices."},
        {"an unknown parameter", RemoteRequests::step("brake.adjusment", true),
         "Unknown parameter \"brake.adjusment\"; the parameters are: brake.maximum-brake-force, "
         "brake.brake-output-limit, throttle.exponential, brake.exponential, clutch.exponential, "
         "clutch.one-point-vertical, clutch.one-point-horizontal."},
        {"no direction",
         {{"version", 1}, {"request", "step"}, {"parameter", "brake.exponential"}},
         "A step goes \"up\" or \"down\", not \"\"."},
        {"another direction",
         {{"version", 1}, {"request", "step"}, {"parameter", "brake.exponential"}, {"direction", "Up"}},
         "A step goes \"up\" or \"down\", not \"Up\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // RemoteServer::answer is called directly, without a socket. Each refusal still carries
        // version 1 and ok false, and the handler is never called.
        const RemoteAnswer answer = RemoteServer::answer(handler, c.request);
        EXPECT_EQ(answer.error, c.error);
        EXPECT_EQ(answer.toMessage().value("ok"), false);
        EXPECT_EQ(answer.toMessage().value("version"), 1);
    }
    EXPECT_TRUE(handler.asked.isEmpty()) << "none of them reached the window";
}

QByteArray frameOf(const QByteArray& body) {
    // Frames a body by hand: a four-byte big-endian length, then the bytes. For example "[1, 2]"
    // becomes 00 00 00 06 followed by its six bytes.
    QByteArray length(4, Qt::Uninitialized);
    qToBigEndian(static_cast<quint32>(body.size()), length.data());
    return length + body;
}

TEST_F(RemoteProtocolTest, AMalformedFrameIsAnsweredAndEndsTheConnection) {
    QByteArray tooLong(4, Qt::Uninitialized);
    // A length one over kMaxFrameSize. By the expected text the limit is 2097152, so 2097153 is
    // refused from the header alone, without waiting for the body it announces.
    qToBigEndian(RemoteProtocol::kMaxFrameSize + 1, tooLong.data());
    const struct {
        const char* what;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"not JSON", frameOf("{\"version\": 1,"), "The message is not JSON"},
        {"a JSON list", frameOf("[1, 2]"), "The message is not a JSON object."},
        {"longer than a message may be", tooLong + "{}",
         "The message is 2097153 bytes long; at most 2097152 are taken."},
        {"a good request behind a bad one",
         frameOf("7") + RemoteProtocol::encodeFrame(RemoteRequests::list()), "The message is not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto answers = sendRaw(c.bytes);
        // After the first error answer the window closes the connection, so the list request
        // framed behind a bad one is never answered or passed on.
        ASSERT_EQ(answers.size(), 1u) << "one answer, then the connection ends";
        // Compared by prefix, because the not-JSON text goes on after these words.
        EXPECT_TRUE(answers[0].error.startsWith(QLatin1String(c.error))) << answers[0].error.toStdString();
    }
    EXPECT_TRUE(handler.asked.isEmpty());
}

TEST(RemoteFrameReader, TakesMessagesHoweverTheBytesArrive) {
    const QByteArray two = RemoteProtocol::encodeFrame(RemoteRequests::list()) +
                           RemoteProtocol::encodeFrame(RemoteRequests::get(QStringLiteral("01A2")));
    // Chunks of 1, 3 and 7 bytes split the length headers and bodies at many places. The last size
    // delivers both frames in one append, so next must yield two messages in a row.
    for (const int chunk : {1, 3, 7, static_cast<int>(two.size())}) {
        SCOPED_TRACE(chunk);
        RemoteFrameReader reader;
        QStringList names;
        for (qsizetype at = 0; at < two.size(); at += chunk) {
            reader.append(two.mid(at, chunk));
            QJsonObject message;
            QString error;
            while (reader.next(message, error) == RemoteFrameReader::Status::Message) {
                names << message.value("request").toString();
            }
        }
        EXPECT_EQ(names, (QStringList{"list", "get"}));
    }
}

TEST_F(RemoteProtocolTest, AnAnswerInAnotherVersionIsNotTaken) {
    // An answer in version 3 becomes an error answer, and units() then gives nothing instead of
    // reading its fields.
    const RemoteAnswer answer = RemoteAnswer::fromMessage({{"version", 3}, {"ok", true}});
    EXPECT_EQ(answer.error, "The window answered in protocol version 3; this program speaks 1.");
    EXPECT_FALSE(RemoteAnswers::units(answer));
}

TEST(RemoteClient, GivesUpWhenNoWindowAnswers) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.socket"));
    RemoteClient nobody(path);
    // With nothing at the path, connecting fails within its bound. A call on the unconnected
    // client then returns an error answer rather than trying to connect.
    EXPECT_FALSE(nobody.connectToWindow(100ms));
    EXPECT_EQ(nobody.call(RemoteRequests::list(), 100ms).error, "Not connected to the window.");

    // A window that takes the connection but never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(path));
    // The silent server accepts the connection but never answers, so the call ends only when its
    // 200 ms bound passes.
    EXPECT_EQ(askOnce(path, RemoteRequests::list(), 200ms).error, "The window did not answer in time.");
}

TEST(RemoteServer, ReplacesAStaleSocket) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.socket"));
    // A socket file left behind by a crashed copy sits at the path; listen must take the path over
    // instead of failing because the file exists.
    ASSERT_TRUE(leaveStaleSocket(path));
    ASSERT_TRUE(QFileInfo::exists(path));
    RecordingHandler handler;
    RemoteServer server(handler);
    QString error;
    ASSERT_TRUE(server.listen(path, error)) << error.toStdString();
    // A zero bound still allows one connection attempt.
    EXPECT_TRUE(RemoteClient(path).connectToWindow(0ms)) << "one try is enough for a listening window";
    EXPECT_TRUE(askOnce(path, RemoteRequests::activate(), 5s).ok());
    EXPECT_EQ(handler.asked, QStringList{"activate"});
}

// Like waitUntil, but runs this thread's Qt events on every check so the server keeps working
// while the test waits.
bool serveUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = 10s) {
    return waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        bound);
}

TEST_F(RemoteProtocolTest, ServesABoundedNumberOfConnectionsAndRefusesTheRestWithTheReason) {
    std::vector<std::unique_ptr<RawConnection>> held;
    // Forty raw connections are opened at once. With 32 served at a time, the 8 over the limit
    // must each get one answer with the reason and then be closed.
    for (int i = 0; i < 40; ++i) {
        held.push_back(std::make_unique<RawConnection>(path));
        ASSERT_TRUE(held.back()->connected());
    }
    const auto refused = [&] {
        return std::count_if(held.begin(), held.end(), [](const auto& c) { return c->closedByWindow(); });
    };
    ASSERT_TRUE(serveUntil([&] { return refused() == 8; })) << refused() << " of 40 connections were refused";
    // served ends up as the last connection the window kept open.
    RawConnection* served = nullptr;
    for (const auto& connection : held) {
        if (!connection->closedByWindow()) {
            served = connection.get();
            continue;
        }
        ASSERT_EQ(connection->answers().size(), 1u);
        EXPECT_EQ(connection->answers()[0].error,
                  "The window serves 32 connections at once; try again when one of them has ended.");
    }
    ASSERT_TRUE(served);
    served->send(RemoteProtocol::encodeFrame(RemoteRequests::list()));
    ASSERT_TRUE(serveUntil([&] { return served->closedByWindow() || !served->answers().empty(); }));
    EXPECT_TRUE(served->answers().at(0).ok()) << "the connections taken are served";

    // Closing every other connection frees their places. waitUntil retries a fresh connection
    // until one is answered, since the window may see the closes only after some event handling.
    std::erase_if(held, [&](const auto& connection) { return connection.get() != served; });
    const auto newcomerServed = [&] {
        RawConnection newcomer(path);
        newcomer.send(RemoteProtocol::encodeFrame(RemoteRequests::list()));
        serveUntil([&] { return newcomer.closedByWindow() || !newcomer.answers().empty(); });
        return !newcomer.answers().empty() && newcomer.answers()[0].ok();
    };
    EXPECT_TRUE(waitUntil(newcomerServed, 10s)) << "once connections end, new ones are served";
}

TEST(RemoteServer, DropsARequestLeftHalfSentButNotAConnectionThatWaits) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.socket"));
    RecordingHandler handler;
    // Only the half-sent bound is shortened, to 200 ms; the idle bound is left as Limits gives it.
    RemoteServer server(handler, RemoteServer::Limits{.halfSentRequest = 200ms});
    QString error;
    ASSERT_TRUE(server.listen(path, error)) << error.toStdString();

    RawConnection waiting(path), halfway(path);
    const QByteArray list = RemoteProtocol::encodeFrame(RemoteRequests::list());
    // Six bytes are the four-byte length and two bytes of the body, so the frame is started but
    // never finished.
    halfway.send(list.left(6));
    ASSERT_TRUE(serveUntil([&] { return halfway.closedByWindow(); })) << "the half-sent request was dropped";
    ASSERT_EQ(halfway.answers().size(), 1u);
    EXPECT_EQ(halfway.answers()[0].error,
              "The request was not sent whole in time; the connection is closed.");

    EXPECT_FALSE(waiting.closedByWindow())
        << "a connection with nothing half sent may wait (tunewell run does)";
    // The connection that only waited sends its whole request now and is still answered.
    waiting.send(list);
    ASSERT_TRUE(serveUntil([&] { return waiting.closedByWindow() || !waiting.answers().empty(); }));
    EXPECT_TRUE(waiting.answers().at(0).ok());
    EXPECT_EQ(handler.asked, QStringList{"list"});
}

struct SlowClientCase {
    const char* what;
    bool trickles;  // a byte of a request every 100 ms; otherwise nothing at all
};

TEST(RemoteServer, DropsAConnectionThatWaitsOrTricklesPastItsBound) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("window.socket"));
    RecordingHandler handler;
    // Both bounds are 300 ms. A silent connection falls under the idle bound, and a trickling one
    // under the half-sent bound, since one byte every 100 ms cannot finish the frame in time.
    RemoteServer server(handler, RemoteServer::Limits{.halfSentRequest = 300ms, .idleConnection = 300ms});
    QString error;
    ASSERT_TRUE(server.listen(path, error)) << error.toStdString();
    const QByteArray list = RemoteProtocol::encodeFrame(RemoteRequests::list());
    const SlowClientCase cases[] = {
        {"a client that sends nothing", false},
        {"a client that sends a byte every 100 ms", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection slow(path);
        ASSERT_TRUE(slow.connected());
        const auto start = std::chrono::steady_clock::now();
        qsizetype sent = 0;
        const bool dropped = serveUntil(
            [&] {
                // Byte number sent goes out at start + sent × 100 ms, so the whole frame would
                // need list.size() × 100 ms. The window must drop the connection well before that,
                // and the check below allows under 2 s.
                if (c.trickles && sent < list.size() &&
                    std::chrono::steady_clock::now() >= start + sent * 100ms) {
                    slow.send(list.mid(sent++, 1));
                }
                return slow.closedByWindow();
            },
            3s);
        EXPECT_TRUE(dropped) << "still connected after " << sent << " of " << list.size() << " bytes";
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        EXPECT_TRUE(handler.asked.isEmpty()) << "nothing was served";
    }
}

TEST(RemoteServer, IsReachedThroughItsFolderAsItWasChecked) {
    QTemporaryDir top;
    const QString runtimePath = top.filePath(QStringLiteral("runtime"));
    QString error;
    const auto runtime = PrivateFolder::open(runtimePath, PrivateFolder::Missing::Make, error);
    ASSERT_TRUE(runtime) << error.toStdString();
    RecordingHandler handler;
    RemoteServer server(handler);
    // socketPath is taken from the checked folder object, not rebuilt from the folder's name.
    ASSERT_TRUE(server.listen(RemoteProtocol::socketPath(*runtime), error)) << error.toStdString();

    // The folder swapped for another one, where something else listens under the same name.
    ASSERT_TRUE(QDir().rename(runtimePath, runtimePath + QStringLiteral(".old")));
    ASSERT_TRUE(QDir().mkdir(runtimePath));
    QLocalServer other;
    ASSERT_TRUE(other.listen(runtimePath + QStringLiteral("/quorvane-tunewell.socket")));

    // Asking through the same socketPath still reaches this server, now under the renamed folder,
    // and not the other listener at the old name; the handler's record shows which one answered.
    EXPECT_TRUE(askOnce(RemoteProtocol::socketPath(*runtime), RemoteRequests::list(), 2s).ok());
    EXPECT_EQ(handler.asked, QStringList{"list"});
}

TEST(RemoteClient, TalksOnlyToAWindowOfItsOwnUser) {
    if (!AnotherUser::canPlay()) {
        GTEST_SKIP() << "needs root to be another user";
    }
    QTemporaryDir top;
    const QString shared = AnotherUser::makeSharedTemporaryFolder(top.path());
    ASSERT_FALSE(shared.isEmpty());
    const QString theirs = shared + QStringLiteral("/theirs.socket");
    AnotherUser::Impostor impostor({theirs});
    ASSERT_TRUE(impostor.listening());
    // A symlink in this user's folder pointing at the other user's socket. The client must refuse
    // both the socket and the link to it, so the path given does not decide who is talked to.
    const QString planted = top.filePath(QStringLiteral("window.socket"));
    ASSERT_TRUE(QFile::link(theirs, planted));
    for (const QString& path : {theirs, planted}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(RemoteClient(path).connectToWindow(0ms)) << "another user's window is not asked";
    }
}

TEST_F(RemoteProtocolTest, AnswersOnlyItsOwnUser) {
    if (!AnotherUser::canPlay()) {
        GTEST_SKIP() << "needs root to be another user";
    }
    // As root reaches any user's socket, the other user is let reach this one.
    ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0777), 0);
    // The raw connection runs as the other user on its own thread while this thread serves. It
    // counts as refused only if the window answers once with the reason and then closes.
    const bool refused = fromAnotherThread([&] {
        return AnotherUser::does([&] {
            RawConnection connection(path);
            connection.send(RemoteProtocol::encodeFrame(RemoteRequests::list()));
            waitUntil([&] { return connection.closedByWindow(); }, 5s);
            const auto answers = connection.answers();
            return connection.closedByWindow() && answers.size() == 1 &&
                   answers[0].error == QStringLiteral("The window answers only its own user.");
        });
    });
    EXPECT_TRUE(refused) << "the other user was refused with the reason";
    EXPECT_TRUE(handler.asked.isEmpty());
}

TEST_F(RemoteProtocolTest, AnotherClientIsAnsweredWhileOneFloodsTheWindowAndTheFloodIsDropped) {
    // Each get answers 5000 bytes and takes 1 ms, so answers to the flooding client pile up faster
    // than a client that never reads can take them.
    handler.settings = QByteArray(5000, 'x');
    handler.getTakes = 1ms;
    // Twenty thousand get frames, all sent in one write on another thread.
    constexpr int kFlood = 20000;
    QByteArray requests;
    for (int i = 0; i < kFlood; ++i) {
        requests += RemoteProtocol::encodeFrame(RemoteRequests::get(QStringLiteral("01A2")));
    }
    RawConnection other(path);
    ASSERT_TRUE(other.connected());
    // Sends every request and reads no answer.
    RawConnection flooding(path, true);
    auto flood = std::async(std::launch::async, [&] { return flooding.send(requests); });
    // However the test ends, the sending ends before it.
    const auto hangUp = qScopeGuard([&] { flooding.hangUp(); });
    // The other client asks while the window is busy with the flood.
    constexpr qsizetype kServedBefore = 10;
    // Once ten gets have been served, the hook sends a list from the other connection, from inside
    // the window's own get handling.
    handler.whileGetting = [&] {
        if (handler.asked.size() == kServedBefore) {
            other.send(RemoteProtocol::encodeFrame(RemoteRequests::list()));
        }
    };
    ASSERT_TRUE(serveUntil([&] { return !other.answers().empty() || other.closedByWindow(); }, 20s));
    EXPECT_TRUE(RemoteAnswers::units(other.answers().at(0))) << "list was answered";
    // The number of flood gets the window served between the other client's request and its list.
    // Fewer than 40 shows the flooding connection did not keep the window to itself.
    const qsizetype waitedFor = handler.asked.indexOf(QStringLiteral("list")) - kServedBefore;
    EXPECT_LT(waitedFor, 40) << "list waited for " << waitedFor << " gets of the other client";

    // The flooding send ends only because the window closed that connection, so fewer bytes than
    // the whole flood went out and fewer than 20000 gets were served.
    ASSERT_TRUE(serveUntil([&] { return flood.wait_for(0s) == std::future_status::ready; }, 60s))
        << "the flood was dropped";
    EXPECT_LT(flood.get(), requests.size()) << "the window closed the connection that read no answers";
    EXPECT_LT(handler.asked.size(), kFlood);
}

}  // namespace
