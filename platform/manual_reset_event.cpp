#include "manual_reset_event.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cstdint>
#include <system_error>

ManualResetEvent::ManualResetEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_.valid()) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

void ManualResetEvent::set() {
    const uint64_t one = 1;
    // A full counter already reads as set, so a failed write changes nothing observable.
    [[maybe_unused]] auto written = ::write(fd_.get(), &one, sizeof one);
}

void ManualResetEvent::reset() {
    uint64_t value = 0;
    [[maybe_unused]] auto got = ::read(fd_.get(), &value, sizeof value);
}

bool ManualResetEvent::isSet() const {
    pollfd p{fd_.get(), POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}
