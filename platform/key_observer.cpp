/*
 * Moves releases from an observer's own thread to the window thread and picks the observer a
 * session gets. post() queues a release and adds to an eventfd counter. processReleases() empties
 * the counter and the queue on the window thread and hands each release to the callback. The
 * constructor that takes a reason makes no eventfd, and processReleases returns at once while
 * ready_ is not valid.
 */
#include "key_observer.h"

#include <sys/eventfd.h>

#include <cstdlib>

#include "evdev_key_observer.h"
#include "x11_key_observer.h"

namespace {

UniqueFd newEvent() {
    // Non-blocking, so the read in processReleases returns at once on a zero counter instead of
    // stalling the window thread.
    return UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void signal(const UniqueFd& event) {
    const uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(event.get(), &one, sizeof one);
}

}  // namespace

KeyObserver::KeyObserver() : ready_(newEvent()) {}

KeyObserver::KeyObserver(std::string unavailableReason) : unavailableReason_(std::move(unavailableReason)) {}

void KeyObserver::post(const KeyRelease& release) {
    releases_.enqueue(release);
    signal(ready_);
}

void KeyObserver::startThread(std::function<void()> body) {
    // Made before the thread starts, so the body can wait on stopDescriptor() from its first
    // moment.
    stop_ = newEvent();
    thread_ = std::thread(std::move(body));
}

void KeyObserver::stopThread() {
    if (thread_.joinable()) {
        // Signalled before the join, because the body returns only once stop_ is readable; joining
        // first would wait forever.
        signal(stop_);
        thread_.join();
    }
}

void KeyObserver::processReleases() {
    if (!ready_.valid()) {
        return;
    }
    uint64_t count = 0;
    // The counter is emptied before the queue is drained, so a release posted during the loop
    // makes the descriptor readable again and is not stranded.
    [[maybe_unused]] const auto taken = ::read(ready_.get(), &count, sizeof count);
    while (auto release = releases_.tryDequeue()) {
        deliver(*release);
    }
}

void KeyObserver::deliver(const KeyRelease& release) {
    if (callback_) {
        callback_(release);
    }
}

std::unique_ptr<KeyObserver> createKeyObserver() {
    std::string x11Problem;
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts the same as an unset one.
    if (display && *display) {
        auto x11 = X11KeyObserver::open(display, x11Problem);
        if (x11) {
            return x11;
        }
    } else {
        x11Problem = "there is no X display (DISPLAY is not set)";
    }
    std::string evdevProblem;
    auto evdev = EvdevKeyObserver::openKeyboards(evdevProblem);
    if (evdev) {
        return evdev;
    }
    // Both reasons go into the message, so the user learns why X11 and the keyboards under
    // /dev/input each failed.
    return std::make_unique<UnavailableKeyObserver>(
        "Keyboard hotkeys are unavailable: " + x11Problem + ", and " + evdevProblem +
        ". Run the program in an X11 session, or under Wayland with XWayland (DISPLAY set), or give "
        "your user read access to the keyboards under /dev/input (for instance by adding it to the "
        "\"input\" group and logging in again). Controller buttons still work.");
}
