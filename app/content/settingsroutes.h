#pragma once
#include "app/content/settingsscreendeps.h"

namespace vesk {

class ScreenRoutes;

// The main menu, the settings page and the language and country pages.
void registerSettingsRoutes(ScreenRoutes &routes, SettingsScreenDeps deps);

} // namespace vesk
