#include <QCoreApplication>

#include "hid_environment.h"
#include "remote_protocol.h"
#include "run_registry.h"
#include "tunewell.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    HidEnvironment environment = HidEnvironment::fromEnvironment();
    TunewellContext context;
    context.backend = environment.backend;
    context.runDirectory = RunRegistry::defaultDirectory();
    context.windowSocket = RemoteProtocol::socketPath();
    return runTunewell(std::vector<std::string>(argv + 1, argv + argc), context);
}
