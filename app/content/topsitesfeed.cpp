/*
 * Turns the feed of recommended sites into stored entries. Each entry is normalised first and
 * filtered by app word and channel second, so the filter reads the lists that normalising has just
 * written. Two helpers serve the loading of logos: one reads a limit from the configuration, the
 * other collects the addresses within it.
 */
#include "app/content/topsitesfeed.h"

#include "app/content/feedwords.h"
#include "app/foundation/configvalues.h"

namespace vesk {

namespace {
const QString kLinks = QStringLiteral("field_links");
const QString kLogo = QStringLiteral("field_logo");
const QString kApps = QStringLiteral("field_apps");
const QString kExcludedChannels = QStringLiteral("field_exclude_channels");

// A QSet has no fixed order; sorting gives equal sets the same stored list.
QStringList sorted(const QSet<QString> &set) {
    QStringList out(set.cbegin(), set.cend());
    out.sort();
    return out;
}

QSet<QString> wordSet(const QVariant &value) {
    const QStringList list = value.toStringList();
    return QSet<QString>(list.cbegin(), list.cend());
}
} // namespace

QVariantMap normaliseTopSite(QVariantMap item, const WebContentBases &bases) {
    rewriteWebContentField(item, kLogo, bases, {.allowOfficial = false});
    const auto links = item.find(kLinks);
    // A value that is not a string stays as it came.
    if (links != item.end() && links->typeId() == QMetaType::QString) {
        // Only the first address is the site's.
        const QString first = links->toString().section(QLatin1Char('|'), 0, 0);
        *links = rewriteWebContent(first, bases).value_or(first);
    }
    // Both sets are read before either key is overwritten in the item.
    const QStringList excluded = sorted(feedExcludedChannels(item));
    const QStringList apps = sorted(feedApps(item));
    item.insert(kExcludedChannels, excluded);
    item.insert(kApps, apps);
    return item;
}

QVariantList fileTopSitesFeed(const QVariantList &items, const WebContentBases &bases, const QString &appWord,
                              const QString &channelText) {
    QVariantList out;
    for (const QVariant &entry : items) {
        const QVariantMap site = normaliseTopSite(entry.toMap(), bases);
        if (isFeedItemForBuild(wordSet(site.value(kApps)), wordSet(site.value(kExcludedChannels)), appWord, channelText)) out << site;
    }
    return out;
}

int topSitesPrecacheCount(const ConfigValues &config) {
    bool ok = false;
    const int n = config.value(QStringLiteral("top_sites_precache_images")).value_or(QString()).trimmed().toInt(&ok, 10);
    return ok && n > 0 ? n : 0;
}

QStringList logosToPrecache(const QVariantList &sites, int count) {
    QStringList out;
    // The count limits the sites looked at, not the logos found: with count 3 and no logo on the
    // second site, two addresses come back.
    for (qsizetype i = 0; i < sites.size() && i < count; ++i) {
        const QString logo = sites.at(i).toMap().value(kLogo).toString();
        if (!logo.isEmpty()) out << logo;
    }
    return out;
}

} // namespace vesk
