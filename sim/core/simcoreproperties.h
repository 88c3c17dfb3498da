#pragma once
// The property identifiers the application asks the tunnel core for, and the
// simulated core's built-in answers. The simulated backend checks the guest
// request's "sign" and "security_version" against these answers. Plain C++:
// the core stand-in is built without Qt.

namespace vesk::sim {

inline constexpr const char *kSimCoreSecurityVersionId = "6b1f0e9c2d7a4358a9e04c1b7f3d5e82";
inline constexpr const char *kSimCoreSignId = "d84c3a17e5f2490bb6a1c9e07f2d58a3";
inline constexpr const char *kSimCoreSecurityVersion = "sim-security-1";
inline constexpr const char *kSimCoreSign = "sim-sign-1";

} // namespace vesk::sim
