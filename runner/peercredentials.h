#pragma once
#include <QtGlobal>

#include <optional>

namespace vesk {

// The user id of the process at the other end of a connected local socket
// (SO_PEERCRED); none when the kernel does not tell.
std::optional<uint> peerUid(qintptr socketDescriptor);

} // namespace vesk
