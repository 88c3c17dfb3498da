/*
 * Searches a nested menu breadth first for the top sites route.
 */
#include "app/connection/topsitesmenu.h"

#include "app/account/accountcontroller.h"

namespace vesk {

bool menuOffersTopSites(const QVariantList &menu) {
    const QString wanted = normalizeAudienceTag(QStringLiteral("topSites"));
    QVariantList pending = menu;
    // Each round checks one depth and gathers the lists found there for the next, so deep nesting
    // needs no recursion. Lists held inside a map are not searched.
    while (!pending.isEmpty()) {
        QVariantList next;
        for (const QVariant &entry : pending) {
            if (entry.typeId() == QMetaType::QVariantMap) {
                if (normalizeAudienceTag(entry.toMap().value(QStringLiteral("route")).toString()) == wanted) return true;
            } else if (entry.typeId() == QMetaType::QVariantList) {
                next += entry.toList();
            }
        }
        pending = std::move(next);
    }
    return false;
}

} // namespace vesk
