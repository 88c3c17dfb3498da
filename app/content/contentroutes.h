#pragma once

namespace vesk {

class ScreenRoutes;

// The content pages (FAQ, recommended sites); their views come with the
// content screens.
void registerContentRoutes(ScreenRoutes &routes);

} // namespace vesk
