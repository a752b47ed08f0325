// Plugs a simulated unit in through /dev/uhid and keeps it until SIGTERM; the guest session runs
// it as root beside a test that needs a unit but runs without root rights itself.
#include <csignal>
#include <cstdio>

#include "uhid_unit.h"

int main() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    UhidUnit unit(std::make_shared<SimulatedUnit>("Korvix", 1000));
    if (!unit.created()) {
        return 1;
    }
    std::printf("a simulated unit is plugged in through uhid\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
