#pragma once
#include "app/content/aboutscreendeps.h"

namespace vesk {

class ScreenRoutes;

// The about screen (its logo resolved when the page is built) and the
// contact screen.
void registerAboutRoutes(ScreenRoutes &routes, AboutScreenDeps deps);

} // namespace vesk
