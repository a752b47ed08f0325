#pragma once

// True when the process at the other end of the connected local socket `descriptor` runs as this
// process's effective user, as the kernel saw it at connect() or listen(): whatever the socket
// file's path led to, nobody else's window or client is spoken to.
bool peerIsThisUser(int descriptor);
