/*
 * Runs a minimal session manager for tests. The constructor initializes libSM and listens on ICE,
 * keeping the network id list as the address. serveUntil polls the listeners and the accepted
 * connections, accepts new ones and passes messages to libSM, which calls the callbacks below.
 * Those callbacks set the registered and gone flags in the shared State that serveUntil watches.
 * newClient finds that State through a file-level pointer that the constructor sets and the
 * destructor clears.
 */
#include "session_manager.h"

#include <poll.h>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdlib>
#include <vector>

struct SessionManager::State {
    IceListenObj* listeners = nullptr;
    int listenerCount = 0;
    // Accepted ICE connections in accept order; in serveUntil their pollfd slots follow the
    // listeners' in this same order.
    std::vector<IceConn> connections;
    SmsConn client = nullptr;
    bool registered = false;
    bool gone = false;
};

namespace {

Bool acceptAnyHost(char*) {
    return True;
}

// Answers every registration with a newly generated id and ignores previousId; setting registered
// is what ends waitForClient.
Status registerClient(SmsConn conn, SmPointer data, char* previousId) {
    auto* state = static_cast<SessionManager::State*>(data);
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id);
    std::free(id);
    state->registered = true;
    return 1;
}

// No "die" follows: a program that closes at the end of the session leaves by itself.
void saveYourselfDone(SmsConn, SmPointer, Bool) {}

// Cleans up the client's SM state before closing its ICE connection without shutdown negotiation,
// so the close happens at once; setting gone ends waitForClientGone.
void closeConnection(SmsConn conn, SmPointer data, int count, char** reasons) {
    auto* state = static_cast<SessionManager::State*>(data);
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(conn);
    SmsCleanUp(conn);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    std::erase(state->connections, ice);
    state->gone = true;
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) {
        SmFreeProperty(properties[i]);
    }
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}

// Reports no properties. The interaction and phase 2 requests below are granted at once, so a
// client's save is never left waiting on this manager.
void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}
void interactRequest(SmsConn conn, SmPointer, int) {
    SmsInteract(conn);
}
void interactDone(SmsConn, SmPointer, Bool) {}
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void saveYourselfPhase2Request(SmsConn conn, SmPointer) {
    SmsSaveYourselfPhase2(conn);
}

// Read by newClient because SmsInitialize is given no manager data; constructing another
// SessionManager replaces it.
SessionManager::State* newClientState = nullptr;

// Points every callback at the current State; the mask names each callback that is set here.
Status newClient(SmsConn conn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    newClientState->client = conn;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {registerClient, newClientState};
    callbacks->interact_request = {interactRequest, newClientState};
    callbacks->interact_done = {interactDone, newClientState};
    callbacks->save_yourself_request = {saveYourselfRequest, newClientState};
    callbacks->save_yourself_phase2_request = {saveYourselfPhase2Request, newClientState};
    callbacks->save_yourself_done = {saveYourselfDone, newClientState};
    callbacks->close_connection = {closeConnection, newClientState};
    callbacks->set_properties = {setProperties, newClientState};
    callbacks->delete_properties = {deleteProperties, newClientState};
    callbacks->get_properties = {getProperties, newClientState};
    return 1;
}

}  // namespace

SessionManager::SessionManager() : state_(new State) {
    newClientState = state_;
    char error[256] = {};
    // On either failure address_ stays empty, which address() reports as nothing listened on.
    if (!SmsInitialize("tunewell-test", "1.0", newClient, nullptr, acceptAnyHost, sizeof error, error)) {
        return;
    }
    if (!IceListenForConnections(&state_->listenerCount, &state_->listeners, sizeof error, error)) {
        return;
    }
    for (int i = 0; i < state_->listenerCount; ++i) {
        IceSetHostBasedAuthProc(state_->listeners[i], acceptAnyHost);
    }
    char* ids = IceComposeNetworkIdList(state_->listenerCount, state_->listeners);
    address_ = ids;
    std::free(ids);
}

SessionManager::~SessionManager() {
    for (IceConn connection : state_->connections) {
        IceSetShutdownNegotiation(connection, False);
        IceCloseConnection(connection);
    }
    if (state_->listeners) {
        IceFreeListenObjs(state_->listenerCount, state_->listeners);
    }
    newClientState = nullptr;
    delete state_;
}

// condition is taken by reference because callbacks change it while IceProcessMessages runs. The
// result is its value at the end, so false means the bound passed first.
bool SessionManager::serveUntil(const bool& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition && std::chrono::steady_clock::now() < deadline) {
        std::vector<pollfd> watched;
        for (int i = 0; i < state_->listenerCount; ++i) {
            watched.push_back({IceGetListenConnectionNumber(state_->listeners[i]), POLLIN, 0});
        }
        for (IceConn connection : state_->connections) {
            watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
        }
        // The connections polled; one accepted below is served from the next round on.
        const std::vector<IceConn> connections = state_->connections;
        ::poll(watched.data(), watched.size(), 50);
        for (int i = 0; i < state_->listenerCount; ++i) {
            if (watched[static_cast<size_t>(i)].revents & POLLIN) {
                IceAcceptStatus status;
                if (IceConn connection = IceAcceptConnection(state_->listeners[i], &status)) {
                    state_->connections.push_back(connection);
                }
            }
        }
        // Slots after the listeners map to the copied list, so erasures made while processing do
        // not shift them.
        for (size_t i = 0; i < connections.size(); ++i) {
            if (watched[static_cast<size_t>(state_->listenerCount) + i].revents & (POLLIN | POLLHUP)) {
                if (IceProcessMessages(connections[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                    IceSetShutdownNegotiation(connections[i], False);
                    IceCloseConnection(connections[i]);
                    std::erase(state_->connections, connections[i]);
                    // A connection lost before registration does not count as the client leaving.
                    state_->gone = state_->registered;
                }
            }
        }
    }
    return condition;
}

bool SessionManager::waitForClient(std::chrono::milliseconds bound) {
    return serveUntil(state_->registered, bound);
}

// Needs a successful waitForClient first, since client is set only when a client connects; asks
// for both local and global saves as part of a shutdown, with no interaction.
void SessionManager::endSession() {
    SmsSaveYourself(state_->client, SmSaveBoth, True, SmInteractStyleNone, False);
}

bool SessionManager::waitForClientGone(std::chrono::milliseconds bound) {
    return serveUntil(state_->gone, bound);
}
