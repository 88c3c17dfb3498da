#pragma once

namespace vesk {

class AppContext;
class ScreenRoutes;

// The content pages (FAQ, recommended sites, about, contact); their views
// come with the content screens.
void registerContentRoutes(ScreenRoutes &routes, AppContext &context);

} // namespace vesk
