#include <QCoreApplication>
#include <cstdio>

#include "desktop_notifier.h"
#include "gamescope_focused_app.h"
#include "hid_environment.h"
#include "private_folder.h"
#include "profile_library.h"
#include "remote_protocol.h"
#include "run_registry.h"
#include "tunewell.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    HidEnvironment environment = HidEnvironment::fromEnvironment();
    TunewellContext context;
    context.backend = environment.backend;
    // Only in a folder of this user's own: elsewhere another user could pose as the window, or
    // plant what `run` restores.
    QString error;
    // Held open while the commands run: the window's socket is reached through it.
    const std::optional<PrivateFolder> runtime = PrivateFolder::runtime(error);
    if (runtime) {
        context.runDirectory = RunRegistry::defaultDirectory(*runtime);
        context.windowSocket = RemoteProtocol::socketPath(*runtime);
    } else {
        std::fprintf(stderr, "tunewell: %s The window is not asked, and run keeps no settings to restore.\n",
                     qPrintable(error));
    }
    context.profileFolder = ProfileLibrary::defaultFolder();
    context.logFolder = ActionLog::defaultFolder();
    DesktopNotifier notifier;
    context.notifier = &notifier;
    GamescopeFocusedApp focusedApp;
    context.focusedApp = &focusedApp;
    return runTunewell(std::vector<std::string>(argv + 1, argv + argc), context);
}
