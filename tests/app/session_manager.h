#pragma once

#include <chrono>
#include <string>

// A desktop session manager of the test's own (the X session management protocol over ICE,
// through libSM): it takes one client and can tell it that the session ends.
class SessionManager {
public:
    SessionManager();
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // For the client's SESSION_MANAGER; empty when nothing could be listened on.
    const std::string& address() const { return address_; }

    // Serves the protocol until a client has registered, at most `bound`.
    bool waitForClient(std::chrono::milliseconds bound);
    // Asks the client to save itself for a shutdown, as a logout does; no "die" follows.
    void endSession();
    // Serves the protocol until the client has closed its connection, at most `bound`.
    bool waitForClientGone(std::chrono::milliseconds bound);

    struct State;  // what libSM's callbacks see

private:
    bool serveUntil(const bool& condition, std::chrono::milliseconds bound);

    std::string address_;
    State* state_;
};
