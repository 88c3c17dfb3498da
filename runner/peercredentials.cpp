/*
 * Asks the kernel which user is at the other end of a local socket, taking a failed or short
 * answer as none.
 */
#include "runner/peercredentials.h"

#include <sys/socket.h>

namespace vesk {

std::optional<uint> peerUid(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return std::nullopt;
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return std::nullopt;
    return uint(cred.uid);
}

} // namespace vesk
