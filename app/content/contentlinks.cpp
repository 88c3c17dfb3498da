/*
 * Opens addresses from content feeds and from configuration values through the same URL opener.
 * What differs is the origin passed along: a feed link's is worked out from the address itself, a
 * configured one's is fixed.
 */
#include "app/content/contentlinks.h"

#include "app/backend/webcontent.h"
#include "app/content/contentlists.h"
#include "app/foundation/configvalues.h"
#include "app/ui/urlopener.h"

namespace vesk {

namespace {
// An absent key becomes an empty address, which goes to the opener like any other.
QString configured(const ContentScreenDeps &deps, const QString &key) { return deps.config.value(key).value_or(QString()); }
} // namespace

void openFeedLink(const ContentScreenDeps &deps, const QString &link, const QString &event, const QVariantMap &params) {
    OpenUrlOptions options;
    options.type = event;
    options.params = params;
    // Judged against the bases of the current language.
    options.origin = webContentLinkOrigin(link, deps.lists.webContentBases());
    deps.urls.startOpenUrl(link, options);
}

void openConfiguredLink(const ContentScreenDeps &deps, const QString &key, const QString &event) {
    OpenUrlOptions options;
    options.type = event;
    options.origin = UrlOrigin::Config;
    deps.urls.startOpenUrl(configured(deps, key), options);
}

QCoro::Task<bool> canOpenConfiguredLink(const ContentScreenDeps &deps, const QString &key) {
    return deps.urls.canOpenUrl(configured(deps, key), false, UrlOrigin::Config);
}

} // namespace vesk
