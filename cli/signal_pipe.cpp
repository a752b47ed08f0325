#include "signal_pipe.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>

namespace {

int signalWriteEnd = -1;

void onSignal(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const bool fromTerminal = info == nullptr || info->si_code == SI_KERNEL;
    const unsigned char bytes[2] = {static_cast<unsigned char>(signal),
                                    static_cast<unsigned char>(fromTerminal)};
    [[maybe_unused]] const ssize_t written = write(signalWriteEnd, bytes, sizeof bytes);
    errno = savedErrno;
}

}  // namespace

SignalPipe::SignalPipe(Handler handler) : handler_(std::move(handler)) {
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    signalWriteEnd = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readSignals(); });
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction current = {};
        sigaction(kSignals[i], nullptr, &current);
        if (current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        installed_[i] = sigaction(kSignals[i], &action, &previous_[i]) == 0;
    }
}

SignalPipe::~SignalPipe() {
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (installed_[i]) {
            sigaction(kSignals[i], &previous_[i], nullptr);
        }
    }
    notifier_.reset();
    signalWriteEnd = -1;
    for (int fd : fds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void SignalPipe::readSignals() {
    unsigned char bytes[2];
    while (read(fds_[0], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes)) {
        handler_(bytes[0], bytes[1] != 0);
    }
}
