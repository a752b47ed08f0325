/*
 * Compares the uid of the connected local socket's peer, which the kernel reports through
 * SO_PEERCRED, with this process's effective uid.
 */
#include "peer_user.h"

#include <sys/socket.h>
#include <unistd.h>

bool peerIsThisUser(int descriptor) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == geteuid();
}
