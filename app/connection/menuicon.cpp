/*
 * Reads codePoint from the looked-up map; a missing, non-numeric, zero or negative value counts as
 * no match and gives the fallback.
 */
#include "app/connection/menuicon.h"

#include "app/content/menus.h"

namespace vesk {

int menuIconCodePoint(const QString &name, int fallback) {
    const QVariant icon = lookupMenuIcon(name);
    if (!icon.isValid()) return fallback;
    const int code = icon.toMap().value(QStringLiteral("codePoint")).toInt();
    return code > 0 ? code : fallback;
}

} // namespace vesk
