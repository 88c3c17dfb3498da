/*
 * Works out from a link's text alone where to go and what to open on top, without touching the
 * router. The version bounds are settled first, since they can swap the whole link for its
 * fallback; path, target and pushes are then read from whichever link remains.
 */
#include "app/shell/deeplinkplan.h"

#include "app/foundation/versionrules.h"

#include <QUrl>
#include <QUrlQuery>

namespace vesk {

namespace {
QUrl parseLink(const QString &text) { return QUrl(text, QUrl::TolerantMode); }
} // namespace

DeepLinkPlan planDeepLink(const QString &text, const QString &version, bool initialized) {
    QUrl link = parseLink(text);
    QUrlQuery query(link);
    const QString fallbackText = query.hasQueryItem(QStringLiteral("fallback"))
                                     ? query.queryItemValue(QStringLiteral("fallback"), QUrl::FullyDecoded)
                                     : QStringLiteral("/");
    const QUrl fallback = parseLink(fallbackText);
    if (fallback.isValid()) {
        const bool tooNew = query.hasQueryItem(QStringLiteral("min_version")) &&
                            isVersionGreater(query.queryItemValue(QStringLiteral("min_version"), QUrl::FullyDecoded), version);
        const bool tooOld = query.hasQueryItem(QStringLiteral("max_version")) &&
                            isVersionGreater(version, query.queryItemValue(QStringLiteral("max_version"), QUrl::FullyDecoded));
        if (tooNew || tooOld) {
            link = fallback;
            // The query must follow the swap, or the pushes below would come from the link that
            // was turned down.
            query = QUrlQuery(link);
        }
    }

    // Splitting drops empty segments, so "/open//plans/" becomes "/plans" and an empty path
    // becomes "/". Only one leading word is taken off.
    QStringList segments = link.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && (segments.first() == QLatin1String("open") || segments.first() == QLatin1String("launch") ||
                                segments.first() == QLatin1String("launchapp")))
        segments.removeFirst();
    const QString path = QLatin1Char('/') + segments.join(QLatin1Char('/'));

    DeepLinkPlan plan;
    // A "/push" link without the initialized flag leaves the path unset, so the current page stays
    // and only the pushes are opened.
    if (!(path == QLatin1String("/push") && !initialized)) {
        plan.path = path == QLatin1String("/push") ? QStringLiteral("/") : path;
        plan.target = *plan.path;
        if (link.hasQuery()) plan.target += QLatin1Char('?') + link.query(QUrl::FullyEncoded);
        if (link.hasFragment()) plan.target += QLatin1Char('#') + link.fragment(QUrl::FullyEncoded);
    }

    const QStringList pushes = query.allQueryItemValues(QStringLiteral("push"), QUrl::FullyDecoded);
    if (pushes.isEmpty() || pushes.first().isEmpty()) return plan;
    const auto items = query.queryItems(QUrl::FullyDecoded);
    // With push=plans&plans-id=7 the route is "plans" and its parameters hold id = 7; a name given
    // twice keeps its last value.
    for (const QString &value : pushes) {
        DeepLinkPush push{value, {}};
        const QString prefix = value + QLatin1Char('-');
        for (const auto &item : items)
            if (item.first.startsWith(prefix)) push.params.insert(item.first.mid(prefix.size()), item.second);
        plan.pushes << push;
    }
    return plan;
}

} // namespace vesk
