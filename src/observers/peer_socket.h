#pragma once
// The process holding the other end of a connected local (AF_UNIX) socket. The peer
// credentials name the process that listened, which is not always the one that accepted:
// weston listens on the X display's socket and hands it to Xwayland. So the peer socket is
// found through the kernel's socket diagnostics, and then the process that has it open.
#include <optional>
#include <sys/types.h>

// Nothing when the socket is not local, the kernel does not say, or no process readable
// here holds the other end.
std::optional<pid_t> PeerSocketHolder(int socket);
