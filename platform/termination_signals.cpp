#include "termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

int signalWriteEnd = -1;

void onSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const bool fromTerminal = info == nullptr || info->si_code == SI_KERNEL;
    const unsigned char bytes[2] = {static_cast<unsigned char>(signal),
                                    static_cast<unsigned char>(fromTerminal)};
    // A full pipe already wakes the reader; losing these bytes loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(signalWriteEnd, bytes, sizeof bytes);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    signalWriteEnd = fds_[1];
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed_[i] = ::sigaction(kSignals[i], &action, &previous_[i]) == 0;
    }
}

TerminationSignals::~TerminationSignals() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (installed_[i]) {
            ::sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    signalWriteEnd = -1;
    for (const int fd : fds_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

std::vector<TerminationSignals::Received> TerminationSignals::take() {
    std::vector<Received> received;
    unsigned char bytes[2];
    while (fds_[0] >= 0 && ::read(fds_[0], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
        received.push_back({bytes[0], bytes[1] != 0});
    }
    return received;
}
