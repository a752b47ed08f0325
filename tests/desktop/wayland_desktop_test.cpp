// The program on Wayland desktops, headless: KDE Plasma's KWin and GNOME's mutter with XWayland,
// each on a private session bus where the desktop portal and its back end start on demand. On
// KWin keys are typed through its fake-input protocol, as a keyboard would type them, so the
// compositor decides which window and which global shortcut gets them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "adjustable_parameters.h"
#include "preferences.h"
#include "reg_file_store.h"

namespace {

using namespace std::chrono_literals;

// Linux key codes.
constexpr int kLeftCtrl = 29, kLeftShift = 42, kF7 = 65;
// A step of 1 (the default) down from 100 % of "Maximum Brake force", as the settings file stores it.
constexpr int kOneStep = 100;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return condition();
        }
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
            int* exitCode = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    if (exitCode) {
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString executable(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

void stop(QProcess& process) {
    if (process.state() != QProcess::NotRunning) {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
}

// One headless Plasma session for every case: starting it is what takes the time.
// A headless Wayland compositor with XWayland, as the tests start it.
struct Compositor {
    const char* program;
    const char* desktop;       // XDG_CURRENT_DESKTOP, which picks the portal's back end
    bool typesThroughWayland;  // KWin: fake input, and the application it starts learns the display
};
const Compositor kKWin{"kwin_wayland", "KDE", true};
const Compositor kMutter{"mutter", "GNOME", false};

class WaylandDesktop : public ::testing::Test {
protected:
    static void startSession(const Compositor& compositor) {
        if (!QCoreApplication::instance()) {
            app_ = std::make_unique<QCoreApplication>(argc_, argv_);
        }
        desktop_ = std::make_unique<Desktop>(compositor);
        desktop_->start();
    }
    static void TearDownTestSuite() {
        desktop_.reset();
        app_.reset();
    }

    // With qt6-wayland installed Qt alone would pick Wayland.
    static void expectTheProgramOnXWayland() {
        ASSERT_TRUE(QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                                  QStringLiteral("/platforms/libqwayland-generic.so")))
            << "qt6-wayland is installed";
        EXPECT_TRUE(startProgram()) << "the main window is an X11 window on XWayland";
    }

    void SetUp() override {
        if (!desktop_->problem.isEmpty()) {
            GTEST_SKIP() << desktop_->problem.toStdString();
        }
    }

    struct Desktop {
        explicit Desktop(const Compositor& c) : compositor(c) {}
        const Compositor& compositor;
        QTemporaryDir home;
        QString runtime = home.filePath(QStringLiteral("runtime"));
        QString socket = QStringLiteral("tunewell-test-%1").arg(::getpid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        QProcess bus, server, program;
        std::vector<std::unique_ptr<QProcess>> clients;
        QString problem;  // why the session cannot run here

        ~Desktop() {
            for (auto& client : clients) {
                stop(*client);
            }
            stop(program);
            stop(server);
            stop(bus);
            // The document portal, started on demand, mounts itself in the runtime directory and
            // may outlive the bus by a moment; its mount goes first, so that the files can.
            run(QStringLiteral("fusermount3"),
                {QStringLiteral("-u"), QStringLiteral("-z"), runtime + QStringLiteral("/doc")}, environment);
        }

        void start();
        bool startBus();
        bool startCompositor();
        void writeBindings() const;
    };
    static inline std::unique_ptr<Desktop> desktop_;
    static inline int argc_ = 1;
    static inline char name_[] = "wayland_desktop_tests";
    static inline char* argv_[] = {name_, nullptr};
    static inline std::unique_ptr<QCoreApplication> app_;  // for the session bus

    static QProcessEnvironment& environment() { return desktop_->environment; }

    // A client of the session, ended with it.
    static QProcess& startClient(const QString& program, const QStringList& arguments,
                                 const QProcessEnvironment& environment,
                                 QProcess::ProcessChannelMode channels = QProcess::ForwardedChannels) {
        auto& client = desktop_->clients.emplace_back(std::make_unique<QProcess>());
        client->setProcessEnvironment(environment);
        client->setProcessChannelMode(channels);
        client->start(program, arguments);
        client->waitForStarted(10000);
        return *client;
    }

    static QString xdotool(const QStringList& arguments) {
        return run(QStringLiteral("xdotool"), arguments, environment());
    }

    static bool startProgram();
    // The main window as an X11 window on XWayland; empty when there is none.
    static QString mainWindow() {
        return xdotool(
            {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Quorvane - Tunewell")});
    }

    // "Maximum Brake force" as the window holds it, asked over its socket as `tunewell get` asks.
    static std::optional<int> maxBrakeForce() {
        const QString settings =
            run(QStringLiteral(TUNEWELL_CLI), {QStringLiteral("get"), QStringLiteral("-")}, environment());
        const auto match =
            QRegularExpression(QStringLiteral("<MaxBrakeForce>(-?\\d+)</MaxBrakeForce>")).match(settings);
        return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
    }

    // The screen as KWin composes it, through its screenshot service.
    static QImage screenshot() {
        QDBusConnection bus = QDBusConnection::connectToBus(
            environment().value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), QStringLiteral("kwin-test"));
        int pipe[2];
        if (::pipe2(pipe, O_CLOEXEC) != 0) {
            return {};
        }
        QDBusMessage capture = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
        capture << QVariantMap{} << QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1]));
        const QDBusMessage reply = bus.call(capture, QDBus::Block, 10000);
        ::close(pipe[1]);
        QByteArray data;
        pollfd readable{pipe[0], POLLIN, 0};
        char buffer[65536];
        while (::poll(&readable, 1, 10000) == 1) {
            const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            data.append(buffer, n);
        }
        ::close(pipe[0]);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ADD_FAILURE() << "no screenshot: " << reply.errorMessage().toStdString();
            return {};
        }
        const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().at(0));
        const int width = results.value(QStringLiteral("width")).toInt();
        const int height = results.value(QStringLiteral("height")).toInt();
        const int stride = results.value(QStringLiteral("stride")).toInt();
        const auto format = static_cast<QImage::Format>(results.value(QStringLiteral("format")).toUInt());
        if (data.size() < qsizetype(stride) * height) {
            ADD_FAILURE() << "a short screenshot: " << data.size() << " bytes";
            return {};
        }
        return QImage(reinterpret_cast<const uchar*>(data.constData()), width, height, stride, format).copy();
    }

    // How much one stroke of Ctrl+Shift+F7 steps "Maximum Brake force"; nothing when none does.
    // The program registers its keys with the desktop as it starts, so a stroke typed before the
    // desktop took them does nothing: the first one that steps is the one measured.
    static std::optional<int> stepOfOneStroke() {
        // The window answers once its unit has been read, which a loaded machine may delay.
        std::optional<int> before;
        eventually(
            [&] {
                before = maxBrakeForce();
                return before.has_value();
            },
            20s);
        std::optional<int> after;
        const bool stepped = before && eventually(
                                           [&] {
                                               typeCtrlShiftF7();
                                               return eventually(
                                                   [&] {
                                                       after = maxBrakeForce();
                                                       return after != before;
                                                   },
                                                   3s);
                                           },
                                           40s);
        if (!stepped) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(1500ms);  // a second step, from a second observer, comes within this
        const std::optional<int> settled = maxBrakeForce();
        return settled ? std::optional<int>(*settled - *before) : std::nullopt;
    }

    // The stand-in game, fullscreen on `platform` ("xcb" or "wayland"), ended with the case.
    struct Game {
        explicit Game(const char* platform)
            : process(startClient(QStringLiteral(TUNEWELL_STAND_IN_GAME),
                                  {QStringLiteral("-platform"), QString::fromLatin1(platform)}, environment(),
                                  QProcess::ForwardedErrorChannel)) {}
        ~Game() { stop(process); }
        const QByteArray& readFocus() {
            process.waitForReadyRead(50);
            focus += process.readAllStandardOutput();
            return focus;
        }
        bool waitForFocus() {
            return eventually([this] { return keptFocus(); }, 20s);
        }
        bool keptFocus() { return readFocus().endsWith("active\n") && !focus.endsWith("inactive\n"); }

        QProcess& process;
        QByteArray focus;  // what it said of its focus so far
    };

    static void typeCtrlShiftF7() {
        run(QStringLiteral(TUNEWELL_WAYLAND_KEY),
            {QString::number(kLeftCtrl), QString::number(kLeftShift), QString::number(kF7)}, environment());
    }
};

void WaylandDesktop::Desktop::start() {
    // TUNEWELL_KEEP_DESKTOP=1 keeps the session's files (KWin's log, the settings) for a look.
    if (!qEnvironmentVariableIsEmpty("TUNEWELL_KEEP_DESKTOP")) {
        home.setAutoRemove(false);
        std::fprintf(stderr, "The session's files stay in %s\n", qPrintable(home.path()));
    }
    for (const char* tool : {compositor.program, "Xwayland", "weston-terminal", "xdotool", "dbus-daemon"}) {
        if (executable(tool).isEmpty()) {
            problem = QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)").arg(tool);
            return;
        }
    }
    // KWin's file capability (cap_sys_resource) is outside a container's bounding set, and the
    // kernel refuses to run a program whose file capabilities it cannot grant. KWin runs without it.
    const QString path = executable(compositor.program);
    if (!run(QStringLiteral("getcap"), {path}, environment).isEmpty()) {
        int exitCode = 0;
        run(QStringLiteral("setcap"), {QStringLiteral("-r"), path}, environment, &exitCode);
        if (exitCode != 0) {
            problem = QStringLiteral(
                          "%1 carries a file capability that this sandbox may not grant, and removing it "
                          "(setcap -r %1) needs root")
                          .arg(path);
            return;
        }
    }
    QDir().mkpath(runtime);
    ::chmod(runtime.toLocal8Bit().constData(), 0700);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(compositor.desktop));
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    environment.insert(QStringLiteral("KWIN_WAYLAND_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TUNEWELL_SIMULATE"), QStringLiteral("1"));
    environment.insert(QStringLiteral("TUNEWELL_DEBUG_OUTPUT"), QStringLiteral("1"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!startBus() || !startCompositor()) {
        return;
    }
    writeBindings();
}

bool WaylandDesktop::Desktop::startBus() {
    bus.setProcessEnvironment(environment);
    // The standard session configuration, so that the portals start on demand as on a desktop.
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000)) {
        problem = QStringLiteral("dbus-daemon did not start");
        return false;
    }
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QString::fromUtf8(bus.readLine()).trimmed());
    return true;
}

bool WaylandDesktop::Desktop::startCompositor() {
    const QString displayFile = home.filePath(QStringLiteral("display"));
    const QString logFile = home.filePath(QStringLiteral("compositor.log"));
    server.setProcessEnvironment(environment);
    server.setStandardOutputFile(logFile);
    server.setStandardErrorFile(logFile);
    if (compositor.typesThroughWayland) {
        // KWin starts the application once XWayland is up and hands it the display's name.
        server.start(
            QString::fromLatin1(compositor.program),
            {QStringLiteral("--virtual"), QStringLiteral("--xwayland"), QStringLiteral("--no-lockscreen"),
             QStringLiteral("--socket"), socket, QStringLiteral("--width"), QStringLiteral("1600"),
             QStringLiteral("--height"), QStringLiteral("900"),
             QStringLiteral("sh -c 'echo \"$DISPLAY\" > %1.new && mv %1.new %1 && exec sleep 600'")
                 .arg(displayFile)});
    } else {
        // Mutter names its XWayland display in its log.
        server.start(
            QString::fromLatin1(compositor.program),
            {QStringLiteral("--wayland"), QStringLiteral("--headless"), QStringLiteral("--virtual-monitor"),
             QStringLiteral("1600x900"), QStringLiteral("--wayland-display"), socket});
    }
    const QRegularExpression displayLine(QStringLiteral("Using public X11 display (:\\d+)"));
    QString display;
    eventually(
        [&] {
            QFile file(compositor.typesThroughWayland ? displayFile : logFile);
            if (file.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(file.readAll());
                display =
                    compositor.typesThroughWayland ? text.trimmed() : displayLine.match(text).captured(1);
            }
            return !display.isEmpty() || server.state() == QProcess::NotRunning;
        },
        60s);
    if (display.isEmpty()) {
        QFile log(logFile);
        log.open(QIODevice::ReadOnly);
        problem = QStringLiteral("%1 with XWayland did not come up within 60 s:\n").arg(compositor.program) +
                  QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    environment.insert(QStringLiteral("DISPLAY"), display);
    // Mutter guards its XWayland with a cookie in the runtime directory.
    const QStringList cookies =
        QDir(runtime).entryList({QStringLiteral(".mutter-Xwaylandauth.*")}, QDir::Files | QDir::Hidden);
    if (!cookies.isEmpty()) {
        environment.insert(QStringLiteral("XAUTHORITY"), QDir(runtime).filePath(cookies.front()));
    }
    // The portals started from now on get the display too.
    run(QStringLiteral("dbus-update-activation-environment"),
        {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("XDG_CURRENT_DESKTOP"),
         QStringLiteral("XDG_RUNTIME_DIR")},
        environment);
    return true;
}

void WaylandDesktop::Desktop::writeBindings() const {
    qputenv("XDG_CONFIG_HOME", environment.value(QStringLiteral("XDG_CONFIG_HOME")).toLocal8Bit());
    AdjustableParameters parameters;
    // From 100 % down; the file stores 100 % as 0.
    parameters.setDecreaseKey(MAXBRAKEFORCE, KeyType::key(false, true, true, 0x76));  // CTRL + SHIFT + F7
    RegFileStore store(RegFileStore::defaultPath());
    Preferences(parameters, store).save();
}

bool WaylandDesktop::startProgram() {
    QProcess& program = desktop_->program;
    if (program.state() != QProcess::NotRunning) {
        return true;
    }
    program.setProcessEnvironment(environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(TUNEWELL_PROGRAM), {});
    program.waitForStarted(10000);
    return eventually(
               [] { return !mainWindow().isEmpty() || desktop_->program.state() == QProcess::NotRunning; },
               30s) &&
           !mainWindow().isEmpty();
}

class KWinWayland : public WaylandDesktop {
protected:
    static void SetUpTestSuite() { startSession(kKWin); }
};

class MutterWayland : public WaylandDesktop {
protected:
    static void SetUpTestSuite() { startSession(kMutter); }
};

TEST_F(KWinWayland, TheProgramComesUpOnXWaylandThoughQtCouldRunOnWayland) {
    expectTheProgramOnXWayland();
}

TEST_F(MutterWayland, TheProgramComesUpOnXWaylandThoughQtCouldRunOnWayland) {
    expectTheProgramOnXWayland();
}

TEST_F(KWinWayland, AKeyBoundThroughThePortalStepsOnceWhileANativeWaylandWindowHasTheFocus) {
    ASSERT_TRUE(startProgram());
    QProcessEnvironment wayland = environment();
    wayland.remove(QStringLiteral("DISPLAY"));
    QProcess& terminal =
        startClient(QStringLiteral("weston-terminal"), {QStringLiteral("--fullscreen")}, wayland);
    ASSERT_NE(terminal.state(), QProcess::NotRunning);
    EXPECT_EQ(stepOfOneStroke(), kOneStep) << "with weston-terminal in front";
}

// The same game twice: on XWayland, as under Wine or Proton, and as a native Wayland window.
struct GameCase {
    const char* platform;
};

TEST_F(KWinWayland, TheOverlayIsSeenAboveAFullscreenGameThatKeepsTheFocusAndTheKeyStepsOnce) {
    ASSERT_TRUE(startProgram());
    const QString window = mainWindow().section(QLatin1Char('\n'), 0, 0);
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("896"),
             QStringLiteral("29"), QStringLiteral("click"), QStringLiteral("1")});  // "Show Overlay"
    QString overlay;
    ASSERT_TRUE(eventually(
        [&] {
            overlay = xdotool(
                {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Quorvane Overlay$")});
            return !overlay.isEmpty();
        },
        10s))
        << "\"Show Overlay\" opened no overlay";
    // While active the overlay shows its picture at its top left; the picture stays there. KWin
    // may still be placing the window just after it appeared: the place is taken once it holds.
    QString geometry;
    ASSERT_TRUE(eventually(
        [&] {
            const QString before = std::exchange(
                geometry, xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), overlay}));
            std::this_thread::sleep_for(300ms);
            return !geometry.isEmpty() && geometry == before;
        },
        10s))
        << "the overlay never came to rest";
    const auto number = [&](const char* name) {
        return QRegularExpression(QStringLiteral("%1=(-?\\d+)").arg(QLatin1String(name)))
            .match(geometry)
            .captured(1)
            .toInt();
    };
    const QRect picture(number("X"), number("Y"), std::min(number("WIDTH"), 120),
                        std::min(number("HEIGHT"), 60));
    ASSERT_FALSE(picture.isEmpty()) << geometry.toStdString();

    const GameCase cases[] = {{"xcb"}, {"wayland"}};
    for (const GameCase& c : cases) {
        SCOPED_TRACE(c.platform);
        Game game(c.platform);
        ASSERT_TRUE(game.waitForFocus()) << "the stand-in game never had the focus";
        EXPECT_EQ(stepOfOneStroke(), kOneStep) << "a stroke with the game in front";

        const QImage screen = screenshot();
        ASSERT_FALSE(screen.isNull());
        const QRect seen = picture.intersected(screen.rect());
        int notGreen = 0;
        for (int y = seen.top(); y <= seen.bottom(); ++y) {
            for (int x = seen.left(); x <= seen.right(); ++x) {
                notGreen += screen.pixelColor(x, y) != QColor(Qt::green);
            }
        }
        const QString shot = QDir::temp().filePath(
            QStringLiteral("tunewell-kwin-wayland-%1.png").arg(QLatin1String(c.platform)));
        screen.save(shot);
        EXPECT_GT(notGreen, seen.width() * seen.height() / 20)
            << "the overlay's picture is not above the game at (" << picture.x() << ", " << picture.y()
            << "); see " << shot.toStdString();
        EXPECT_TRUE(game.keptFocus()) << "the game lost the focus: " << game.focus.toStdString();
    }
}

}  // namespace
