#pragma once
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vesk {

class Preferences;
class TaskScope;
class TunnelService;

// coreLibraryPath() (platform/corelibrarypath.h): every question "is the core
// library present" is answered from that one file.
QString tunnelCoreLibraryPath();
// True when no file was at tunnelCoreLibraryPath() at the first question; kept for the process.
bool coreLibraryMissing();

// The property identifiers the core library answers for.
inline constexpr const char *kSecurityVersionPropertyId = "6b1f0e9c2d7a4358a9e04c1b7f3d5e82";
inline constexpr const char *kSignPropertyId = "d84c3a17e5f2490bb6a1c9e07f2d58a3";

// Opens the library and binds TunnelInit and TunnelProperty to the service.
// Returns the failure text, none when both were bound.
std::optional<QString> bindTunnelCore(TunnelService &service, const QString &path);

// Start-up: bind, "access", "init" (and TunnelInit), then the two properties
// in the background, then the service's ready signal.
QCoro::Task<> loadTunnelCore(TunnelService &service, const Preferences &prefs, TaskScope &tasks);
QCoro::Task<> initTunnel(TunnelService &service);
QCoro::Task<std::optional<QString>> getTunnelProperty(TunnelService &service, QString identifier);
// Fills securityVersion and sign where they are still empty.
QCoro::Task<> loadSecurityProperties(TunnelService &service);

} // namespace vesk
