#pragma once
// Ads as the feed writes them, and their filing as a refresh does it, for
// the tests of this folder.
#include "app/content/advertisements.h"

#include <QVariantMap>

#include <chrono>

namespace vesk::test {

// A text ad of a region meant for anonymous, free and vip users; extra keys
// replace or add fields.
inline QVariantMap adObject(const QString &title, const QString &region = QStringLiteral("home_footer"), const QVariantMap &extra = {}) {
    QVariantMap m{{"title", title},
                  {"field_type", "text"},
                  {"field_region", region},
                  {"field_target", "anonymous|free|vip"},
                  {"body", "<p>" + title + "</p>"}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) m.insert(it.key(), it.value());
    return m;
}

inline WebContentBases sampleBases() {
    WebContentBases b;
    b.official = QStringLiteral("https://www.vesk.test/");
    b.content = QStringLiteral("https://api.vesk.test/proxy/web-content/");
    b.language = QStringLiteral("en");
    return b;
}

// Files a feed for a language of the registry, for the app "vesk" of the channel "seo".
inline void fileFeed(Advertisements &ads, const QVariantList &feed, const QString &language = QStringLiteral("en")) {
    ads.fileAds(language, fileAdsFeed(feed, sampleBases(), QStringLiteral("vesk"), QStringLiteral("seo")));
}

} // namespace vesk::test
