#pragma once
#include "app/backend/webcontent.h"

#include <QVariantList>
#include <QVariantMap>

namespace vesk {

class ConfigValues;

// One recommended site as the feed gives it, in its stored form: the logo
// made absolute against the web-content proxy, the first of the "|"-separated
// links made absolute, the excluded channels and the apps as lower-cased
// word lists. Other keys stay as they came.
QVariantMap normaliseTopSite(QVariantMap item, const WebContentBases &bases);
// The feed's sites in feed order, normalised and kept only when meant for
// this app word and channel.
QVariantList fileTopSitesFeed(const QVariantList &items, const WebContentBases &bases, const QString &appWord,
                              const QString &channelText);
// "top_sites_precache_images": the number of leading logos to load after a
// refresh; 0 when absent, not a decimal number, or below 0.
int topSitesPrecacheCount(const ConfigValues &config);
// The logo addresses of the first `count` sites that have one.
QStringList logosToPrecache(const QVariantList &sites, int count);

} // namespace vesk
