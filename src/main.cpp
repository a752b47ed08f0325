#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QStyleFactory>
#include <cstdio>
#include <cstring>
#include <optional>

#include "debug_output.h"
#include "desktop_notifier.h"
#include "gamescope_focused_app.h"
#include "hid_environment.h"
#include "instance_lock.h"
#include "layout_fonts.h"
#include "main_form.h"
#include "portal_color_scheme.h"
#include "private_folder.h"
#include "profile_library.h"
#include "qt_message_sink.h"
#include "remote_client.h"
#include "run_registry.h"
#include "termination_signals.h"
#include "window_game_watch.h"
#include "window_placement.h"
#include "window_remote.h"
#include "window_scheme.h"

namespace {

constexpr std::chrono::seconds kHandOverBound{10};

// Another copy owns the desktop: its window comes to the front instead of a second one, raised
// as the launch the user made of this copy.
int handOverToRunningWindow(const PrivateFolder& runtime, const LaunchActivation& launch) {
    RemoteClient client(RemoteProtocol::socketPath(runtime));
    RemoteAnswer answer = RemoteAnswer::failed(QStringLiteral("Its window does not answer."));
    if (client.connectToWindow(kHandOverBound)) {
        answer = client.call(RemoteRequests::activate(launch), kHandOverBound);
    }
    if (!answer.ok()) {
        std::fprintf(stderr, "Quorvane Tunewell is already running. %s\n", qPrintable(answer.error));
        return 1;
    }
    return 0;
}

// On a Wayland desktop with XWayland the window and the overlay run on X11: only there do "stays
// on top", the overlay's place on screen and the X RECORD keys work. A platform the user chose
// still wins.
void preferX11WhereThereIsADisplay() {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
}

constexpr char kHelpText[] = R"(Usage: quorvane-tunewell [--help | --version]

Configures the Korvix USB pedal unit: live readings, calibration, dead zones,
brake force and output limit, response curves, settings files, firmware, and
hotkeys with an overlay for use in game. Any other argument changes nothing.

A second start brings the window that is already open to the front.
tunewell, its command-line companion, switches settings per game:
tunewell --help, man tunewell, man quorvane-tunewell.
)";

// Answered on the terminal before anything needs a display; nullopt for any other arguments,
// which change nothing.
std::optional<int> answerOnTheTerminal(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelpText, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("quorvane-tunewell %s\n", TUNEWELL_VERSION);
            return 0;
        }
    }
    return std::nullopt;
}

// Where the window's game watcher keeps its state: where tunewell auto keeps it.
TunewellContext watcherContext(const std::optional<PrivateFolder>& runtime, Notifier& notifier,
                               FocusedAppReader& focusedApp) {
    TunewellContext context;
    if (runtime) {
        context.runDirectory = RunRegistry::defaultDirectory(*runtime);
    }
    context.profileFolder = ProfileLibrary::defaultFolder();
    context.logFolder = ActionLog::defaultFolder();
    context.notifier = &notifier;
    context.focusedApp = &focusedApp;
    return context;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const auto exitCode = answerOnTheTerminal(argc, argv)) {
        return *exitCode;
    }
    const LaunchActivation launch = LaunchActivation::fromEnvironment();
    preferX11WhereThereIsADisplay();
    QApplication app(argc, argv);
    // Before anything else, so that a signal from now on ends the program in order.
    TerminationSignals terminationSignals;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    substituteLayoutFonts();
    PortalColorScheme desktopScheme(QDBusConnection::sessionBus());
    WindowScheme windowScheme(desktopScheme);

    // Only in a folder of this user's own: elsewhere another user could pose as the window.
    QString runtimeError;
    const std::optional<PrivateFolder> runtime = PrivateFolder::runtime(runtimeError);
    std::optional<InstanceLock> instance;
    if (runtime) {
        instance.emplace(RemoteProtocol::lockPath(*runtime));
        if (instance->heldByAnotherCopy()) {
            return handOverToRunningWindow(*runtime, launch);
        }
    } else {
        std::fprintf(stderr,
                     "Quorvane Tunewell: %s The window runs without its socket: tunewell and a second start "
                     "cannot reach it.\n",
                     qPrintable(runtimeError));
    }

    HidEnvironment environment = HidEnvironment::fromEnvironment();
    QtMessageSink messages;
    int result = 0;
    {
        MainForm form(environment.backend, messages, HotkeyServices::fromEnvironment());
        messages.setParentWindow(&form);

        WindowRemote remote(form);
        RemoteServer server(remote);
        if (runtime) {
            const QString socketPath = RemoteProtocol::socketPath(*runtime);
            QString error =
                QStringLiteral("the instance lock %1 cannot be made").arg(RemoteProtocol::lockPath(*runtime));
            if (!instance->acquired() || !server.listen(socketPath, error)) {
                DebugOutput::write("Cannot listen on " + socketPath.toStdString() + ": " +
                                   error.toStdString());
            }
        }

        DesktopNotifier notifier;
        GamescopeFocusedApp focusedApp;
        WindowGameWatch gameWatch(remote, watcherContext(runtime, notifier, focusedApp));
        gameWatch.start();

        // A signal or the end of the session closes the program as the close box does; exit()
        // also ends the loop of a message box or dialog that may be open.
        const auto closeProgram = [&form] {
            form.closeUnasked();
            QCoreApplication::exit(0);
        };
        if (terminationSignals.descriptor() >= 0) {
            auto* signalNotifier =
                new QSocketNotifier(terminationSignals.descriptor(), QSocketNotifier::Read, &form);
            QObject::connect(signalNotifier, &QSocketNotifier::activated, &form,
                             [&terminationSignals, closeProgram] {
                                 terminationSignals.take();
                                 closeProgram();
                             });
        }
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                         [closeProgram](QSessionManager&) { closeProgram(); });
        // The game's settings go back while the window still holds the units.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, [&gameWatch] { gameWatch.stop(); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &form, &MainForm::stopUnitThreads);

        if (!form.restorePlace()) {
            placeOnItsScreen(form, MainFormUi::kLayoutSize);
        }
        form.show();
        result = QApplication::exec();
        MainForm::stopUnitThreads();
    }
    return result;
}
