#pragma once
#include "app/connection/connectionscreendeps.h"
#include "app/connection/homeenvironment.h"

#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class ScreenRoutes;

// 1 for "regular", 2 for "vip", 0 otherwise.
int nodeListInitialTab(const std::optional<QString> &type);

// The home screen (its state over the environment the composition root
// builds for it, with the node panel) and the node list.
void registerConnectionRoutes(ScreenRoutes &routes, ConnectionScreenDeps deps, std::function<HomeEnvironment()> homeEnvironment);

} // namespace vesk
