#pragma once
#include <QVariant>

namespace vesk {

// Whether a menu (maps, and lists of maps nested to any depth) holds an item
// whose route is "topSites" in any spelling ("top-sites", "top_sites" ...).
bool menuOffersTopSites(const QVariantList &menu);

} // namespace vesk
