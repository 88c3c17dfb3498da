#pragma once
#include <memory>

class QCoreApplication;

namespace vesk {

class Application;
class LinkSource;
class MethodChannel;

// The executable's background switch: one background refresh in a process of
// its own, with its own composition root (services, identity, account holder,
// host lists and preferences loaded from the stores the window uses) and the
// trust the window starts with, without a window, a tray or the
// single-instance socket. When the run ends the application's event loop
// ends: with 0, with 1 when the services or the identity could not be set up,
// or with 2 when no host answered the configuration request (the reason goes
// to standard error, where the user service's journal keeps it).
std::unique_ptr<Application> backgroundMain(QCoreApplication &application, LinkSource &links, MethodChannel &vpnChannel);

} // namespace vesk
