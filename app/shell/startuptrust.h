#pragma once
#include "app/backend/tlswarmup.h"

#include <QCoro/QCoroTask>

namespace vesk {

class DeploymentSettings;

// The trust a process runs with, built as it starts: the system's roots (as
// a worker read them, or read now when none were), then the built-in root
// and the development one the settings name, each once. The window's start
// screen and the background run both install it, so a host either reaches is
// one the other reaches too.
QCoro::Task<> installStartupTrust(const DeploymentSettings &settings, SystemRoots systemRoots);

} // namespace vesk
