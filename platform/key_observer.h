#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "concurrent_queue.h"
#include "unique_fd.h"

// One key let go anywhere on the desktop, with the modifiers held at that moment (either side
// counts). Keys are Windows virtual-key codes, whatever the platform reports.
struct KeyRelease {
    uint32_t virtualKey = 0;
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool operator==(const KeyRelease&) const = default;
};

// A binding the user made, for observers that must ask the desktop for each key they are to see.
struct WantedKey {
    KeyRelease key;
    std::string name;     // as the hotkey dialog shows it: "CTRL + SHIFT + F7"
    std::string purpose;  // what it does: "Maximum Brake force, reduce"
    bool operator==(const WantedKey&) const = default;
};

// Watches the keyboard of the whole desktop without taking any key from the focused application.
// Releases are seen on the observer's own thread and wait in a queue; its descriptor becomes
// readable then, and the window thread calls processReleases(), which hands each to the callback.
class KeyObserver {
public:
    using Callback = std::function<void(const KeyRelease&)>;

    virtual ~KeyObserver() = default;
    KeyObserver(const KeyObserver&) = delete;
    KeyObserver& operator=(const KeyObserver&) = delete;

    void setCallback(Callback callback) { callback_ = std::move(callback); }
    virtual int readyDescriptor() const { return ready_.get(); }
    virtual void processReleases();

    // The bindings of the moment; an observer that sees every key needs none of them.
    virtual void setWantedKeys(const std::vector<WantedKey>& /*keys*/) {}
    // What the desktop made of the wanted keys, for the hotkey dialog; empty when there is nothing
    // to tell.
    virtual std::string desktopNotice() const { return {}; }

    bool available() const { return unavailableReason_.empty(); }
    // Why no key is seen and what the user can do about it; empty while keys are seen.
    const std::string& unavailableReason() const { return unavailableReason_; }

protected:
    KeyObserver();
    explicit KeyObserver(std::string unavailableReason);
    // From any thread.
    void post(const KeyRelease& release);
    // On the window thread: hands a release to the callback at once.
    void deliver(const KeyRelease& release);

    // Runs `body` on the observer's own thread; it returns once stopDescriptor() is readable.
    void startThread(std::function<void()> body);
    // Ends that thread. A subclass calls it first thing in its destructor, while everything the
    // thread uses is still there.
    void stopThread();
    int stopDescriptor() const { return stop_.get(); }

private:
    ConcurrentQueue<KeyRelease> releases_;
    UniqueFd ready_;
    UniqueFd stop_;
    std::thread thread_;
    Callback callback_;
    std::string unavailableReason_;
};

// Sees nothing; says why.
class UnavailableKeyObserver : public KeyObserver {
public:
    explicit UnavailableKeyObserver(std::string reason) : KeyObserver(std::move(reason)) {}
};

// Releases made up by tests, delivered the same way as real ones.
class FakeKeyObserver : public KeyObserver {
public:
    void release(const KeyRelease& release) { post(release); }
    void setWantedKeys(const std::vector<WantedKey>& keys) override { wantedKeys = keys; }
    std::string desktopNotice() const override { return notice; }

    std::vector<WantedKey> wantedKeys;
    std::string notice;
};

// The best observer this session allows: X11 when there is a display, the keyboards under
// /dev/input when they can be read, otherwise one that explains why there is none.
std::unique_ptr<KeyObserver> createKeyObserver();
