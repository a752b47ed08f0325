#include "subreaper.h"

#include <sys/prctl.h>
#include <sys/wait.h>

#include <QTimer>
#include <cerrno>

namespace {

// Left-behind processes end without telling anyone; a look this often costs nothing and puts
// the settings back well within the two seconds a player notices.
constexpr std::chrono::milliseconds kReapInterval{100};

}  // namespace

Subreaper::Subreaper() {
    int previous = 0;
    wasSubreaper_ = prctl(PR_GET_CHILD_SUBREAPER, &previous) == 0 && previous != 0;
    prctl(PR_SET_CHILD_SUBREAPER, 1);
}

Subreaper::~Subreaper() {
    prctl(PR_SET_CHILD_SUBREAPER, wasSubreaper_ ? 1 : 0);
}

bool Subreaper::reapEnded() {
    for (;;) {
        const pid_t reaped = waitpid(-1, nullptr, WNOHANG);
        if (reaped > 0) {
            continue;
        }
        if (reaped < 0 && errno == EINTR) {
            continue;
        }
        return reaped < 0;  // ECHILD: no child at all is left
    }
}

void Subreaper::stopWaiting() {
    stopped_ = true;
    loop_.quit();
}

void Subreaper::waitForAll() {
    if (stopped_ || reapEnded()) {
        return;
    }
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [this] {
        if (reapEnded()) {
            loop_.quit();
        }
    });
    timer.start(kReapInterval);
    loop_.exec();
}
