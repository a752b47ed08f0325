#include "wait.h"

#include <poll.h>

#include <cerrno>
#include <vector>

int waitForAny(std::span<const int> descriptors, std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    fds.reserve(descriptors.size());
    for (int fd : descriptors) {
        fds.push_back({fd, POLLIN, 0});
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int n = ::poll(fds.data(), fds.size(), left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return kWaitFailed;
        }
        if (n == 0) {
            return kWaitTimedOut;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].revents & POLLNVAL) {
                return kWaitFailed;
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                return static_cast<int>(i);
            }
        }
    }
}
