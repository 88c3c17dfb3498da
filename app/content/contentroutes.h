#pragma once
#include "app/content/contentscreendeps.h"

namespace vesk {

class ScreenRoutes;

// The content pages: the FAQ and the recommended sites.
void registerContentRoutes(ScreenRoutes &routes, ContentScreenDeps deps);

} // namespace vesk
