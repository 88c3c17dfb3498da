/*
 * Turns region and tier codes into what the interface shows. Each source of region names is tried
 * with the full code and then the base code before the next source, so a base name from the nodes
 * wins over an exact one among the application's texts.
 */
#include "app/connection/regionname.h"

#include "app/connection/nodecontroller.h"
#include "app/foundation/localisationcontroller.h"

namespace vesk {

QString regionDisplayName(const NodeController &nodes, const LocalisationController &l10n, const QString &code) {
    const QString base = extractBaseRegionCode(code);
    const QStringList candidates{code, base};
    const QMap<QString, QString> names = nodes.regionNames().value(l10n.language());
    for (const QString &key : candidates)
        if (!key.isEmpty() && names.contains(key)) return names.value(key);
    // Asked before translate(), so that a missing text moves on to the next candidate.
    const QHash<QString, QString> table = l10n.tables().value(l10n.language());
    for (const QString &key : candidates)
        if (!key.isEmpty() && table.contains(key)) return l10n.translate(key);
    return code;
}

QString tierLabelKey(const QString &tier) {
    if (tier == QLatin1String("vip")) return QStringLiteral("node_svip");
    if (tier == QLatin1String("regular")) return QStringLiteral("node_vip");
    return QStringLiteral("node_free");
}

} // namespace vesk
