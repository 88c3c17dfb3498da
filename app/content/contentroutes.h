#pragma once

namespace vesk {

class ScreenRoutes;

// The content pages (FAQ, recommended sites, menu, settings, languages,
// country); their views come with the content screens.
void registerContentRoutes(ScreenRoutes &routes);

} // namespace vesk
