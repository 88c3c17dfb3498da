/*
 * Decides by plain string comparison whether a selected tier lies above the user's; selections
 * other than "vip" and "regular" are kept.
 */
#include "app/connection/nodetieraccess.h"

namespace vesk {

bool tierAccessClearsSelection(const std::optional<QString> &userType, const std::optional<QString> &selectionType) {
    if (!userType || *userType == QLatin1String("vip") || !selectionType) return false;
    if (*selectionType == QLatin1String("vip")) return true;
    return *selectionType == QLatin1String("regular") && *userType == QLatin1String("free");
}

} // namespace vesk
