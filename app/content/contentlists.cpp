/*
 * Refreshes the recommended sites and the FAQ per language and stores them in the localisation
 * holder, from which the getters read the current language's entry. Both refreshes share one
 * routine that checks freshness, fetches, marks and files, while the caller's callback decides how
 * the items are built and where they go. After newly filed sites, the first logos are also loaded
 * into the image cache.
 */
#include "app/content/contentlists.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apiclient.h"
#include "app/backend/translationsfetch.h"
#include "app/backend/webcontent.h"
#include "app/content/faqfeed.h"
#include "app/content/topsitesfeed.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "platform/imagecache.h"

#include <QUrl>

namespace vesk {

ContentLists::ContentLists(ContentListsDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {}

WebContentBases ContentLists::webContentBases() const {
    return WebContentBases::of(m_deps.config, m_deps.hosts, m_deps.l10n.language());
}

QVariantList ContentLists::topSites() const { return m_deps.l10n.topSitesByLanguage.value(m_deps.l10n.language()); }

FaqCategories ContentLists::faq() const { return m_deps.l10n.faqByLanguage.value(m_deps.l10n.language()); }

// The language and the callback are taken by value, because the coroutine still needs them after
// the fetch has suspended it. False means either that no refresh was needed or that it failed.
QCoro::Task<bool> ContentLists::refreshFeed(WebFeed feed, QString lang, bool force, std::function<void(const QVariantList &)> file) {
    const QString kind = webFeedKind(feed);
    ApiClient &api = m_deps.api;
    FetchRefreshOptions fresh;
    fresh.lang = lang;
    // Unforced, only a newer server time counts: without one a language
    // fetched once in this run is not fetched again.
    fresh.useServerTime = !force;
    if (!api.needsRefresh(kind, fresh)) co_return false;
    api.freshness().setInFlight(kind, true);
    // A catch block cannot contain co_await, so the exception is kept here and the session is
    // ended after the block.
    std::exception_ptr failure;
    try {
        VESK_AWAIT_AS(const QVariantList items, fetchWebFeed(api, feed, lang));
        FetchMarkOptions mark;
        mark.lang = lang;
        api.markFetched(kind, mark);
        file(items);
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike; left up, the flag would go on reporting a fetch that
    // has ended.
    api.freshness().setInFlight(kind, false);
    if (!failure) {
        // Sent once the new list is stored and the flag is down, so listeners see both.
        m_deps.l10n.notifyListeners();
        co_return true;
    }
    logMessage(QStringLiteral("Content feed not refreshed: ") + kind);
    if (isSessionEndError(failure)) {
        VESK_AWAIT(m_deps.account.endSessionByServer());
    }
    co_return false;
}

QCoro::Task<> ContentLists::refreshTopSites(bool force) {
    // Fixed before the wait: if the user switches language during the fetch, the items are still
    // filed under the language they were requested for.
    const QString lang = m_deps.l10n.language();
    const auto file = [this, lang](const QVariantList &items) {
        const WebContentBases bases = WebContentBases::of(m_deps.config, m_deps.hosts, lang);
        m_deps.l10n.topSitesByLanguage.insert(lang, fileTopSitesFeed(items, bases, m_deps.context.app(), AppContext::channel()));
    };
    VESK_AWAIT_AS(const bool filed, refreshFeed(WebFeed::TopSites, lang, force, file));
    if (!filed) co_return;
    // The cache refuses what images may not come from.
    const QVariantList sites = m_deps.l10n.topSitesByLanguage.value(lang);
    for (const QString &logo : logosToPrecache(sites, topSitesPrecacheCount(m_deps.config)))
        m_tasks.start(m_deps.images.fetch(QUrl(logo)));
}

QCoro::Task<> ContentLists::refreshFaq(bool force) {
    const QString lang = m_deps.l10n.language();
    const auto file = [this, lang](const QVariantList &items) {
        const WebContentBases bases = WebContentBases::of(m_deps.config, m_deps.hosts, lang);
        m_deps.l10n.faqByLanguage.insert(lang, fileFaqFeed(items, bases, m_deps.context.app()));
    };
    VESK_AWAIT(refreshFeed(WebFeed::Faq, lang, force, file));
}

} // namespace vesk
