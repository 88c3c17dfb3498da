/*
 * Fetches a language's ads feed, files the usable ads by region, and picks the ad a region shows
 * next. A refresh raises the in-flight flag, builds the region lists, files them, lowers the flag
 * and wakes those waiting in whenAdsKnown. A pick filters the current language's ads by audience,
 * applies the region's rotation count and requests the pictures of the chosen and following ads;
 * it does not move the rotation itself.
 */
#include "app/content/advertisements.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apiclient.h"
#include "app/backend/webcontentfeeds.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "platform/imagecache.h"

#include <QCoro/QCoroTimer>
#include <QTimer>

namespace vesk {

namespace {
const QString kAds = QStringLiteral("ads");
} // namespace

AdRegions fileAdsFeed(const QVariantList &items, const WebContentBases &bases, const QString &appWord, const QString &channelText) {
    AdRegions regions;
    for (const QVariant &entry : items) {
        QVariantMap object = entry.toMap();
        // The addresses are rewritten before normalisation, because the item's text, picture and
        // link are later read from the fields it keeps.
        rewriteWebContentField(object, QStringLiteral("body"), bases, {.html = true});
        rewriteWebContentField(object, QStringLiteral("field_remote_media"), bases, {.allowOfficial = false});
        rewriteWebContentField(object, QStringLiteral("field_link"), bases, {});
        std::optional<AdItem> item = normaliseAdItem(object);
        if (!item || !isAdForBuild(*item, appWord, channelText)) continue;
        const auto shared = std::make_shared<AdItem>(std::move(*item));
        // An ad naming two regions is one object in both lists, so its change from image to text
        // shows in both. Feed order is kept, as the rotation depends on positions.
        for (const QString &region : shared->regions) regions[region].append(shared);
    }
    return regions;
}

Advertisements::Advertisements(AdvertisementsDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {}

WebContentBases Advertisements::webContentBases() const {
    return WebContentBases::of(m_deps.config, m_deps.hosts, m_deps.l10n.language());
}

QCoro::Task<bool> Advertisements::refreshAds(std::optional<QString> language) {
    // Fixed before the first wait, since the current language may change while the feed is being
    // fetched.
    const QString lang = language.value_or(m_deps.l10n.language());
    FetchRefreshOptions fresh;
    fresh.lang = lang;
    fresh.maxAge = kMaxAge;
    fresh.requireServerTime = false;
    ApiClient &api = m_deps.api;
    // False here means that nothing new was filed, so startRefresh does not announce any ads.
    if (!api.needsRefresh(kAds, fresh)) co_return false;
    api.freshness().setInFlight(kAds, true);
    bool filed = false;
    try {
        VESK_AWAIT_AS(const QVariantList items, fetchAdsFeed(api, lang));
        FetchMarkOptions mark;
        mark.lang = lang;
        api.markFetched(kAds, mark);
        // Built aside: a failure on the way leaves the language's earlier ads.
        AdRegions regions = fileAdsFeed(items, WebContentBases::of(m_deps.config, m_deps.hosts, lang), m_deps.context.app(),
                                        AppContext::channel());
        fileAds(lang, std::move(regions));
        filed = true;
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Advertisements not refreshed: ") + QString::fromUtf8(e.what()));
    }
    // Reached after a caught failure too, so waiters are not held up. The flag must go down before
    // the signal, whose handler in whenAdsKnown checks it.
    api.freshness().setInFlight(kAds, false);
    emit refreshEnded();
    if (!filed) co_return false;
    if (lang == m_deps.l10n.language()) {
        precacheAllAds();
        co_return true;
    }
    // The filed language is not the current one, for example when the user changed it during the
    // fetch. The current language is refreshed in turn, and its result becomes the answer.
    VESK_AWAIT_AS(const bool current, refreshAds());
    co_return current;
}

void Advertisements::startRefresh(std::optional<QString> language) {
    m_tasks.then(refreshAds(std::move(language)), [this](bool filed) {
        if (filed) emit adsFiled();
    });
}

bool Advertisements::isTargeted(const AdItem &item) const {
    // The account is read on each call, so a change of user takes effect without a new fetch.
    return isAdTargeted(item, m_deps.account.isAdmin(), m_deps.account.userType());
}

QList<AdItemPtr> Advertisements::eligibleAdsForRegion(const QString &region) const {
    QList<AdItemPtr> out;
    for (const AdItemPtr &item : m_registry.ads(m_deps.l10n.language(), region))
        if (isTargeted(*item)) out << item;
    return out;
}

std::optional<AdEntry> Advertisements::pickAdForRegion(const QString &region, bool force) {
    // Force skips only the visibility check; the rotation count used is the same.
    if (m_registry.hasVisibleAd(region) && !force) return std::nullopt;
    // The weights are summed over eligible ads only, so one rotation count can select different
    // ads for different audiences.
    const std::optional<AdPick> pick = pickByRotation(region, eligibleAdsForRegion(region), m_registry.rotation(region));
    if (!pick) return std::nullopt;
    precacheAdImage(*pick->entry.item);
    if (pick->next) precacheAdImage(*pick->next);
    return pick->entry;
}

void Advertisements::precacheAllAds() {
    // Called for the picture requests alone, the picks being dropped. Force includes regions that
    // are showing an ad now.
    for (const QString &region : m_registry.regions(m_deps.l10n.language())) pickAdForRegion(region, true);
}

void Advertisements::precacheAdImage(const AdItem &item) {
    const QString media = item.remoteMedia();
    if (!item.isImage() || media.isEmpty()) return;
    // The cache refuses what images may not come from; the outcome is read
    // later through isImageHeld.
    m_tasks.start(m_deps.images.fetch(QUrl(media)));
}

bool Advertisements::isImageHeld(const QString &url) const {
    return !url.isEmpty() && m_deps.images.cachedFile(QUrl(url)).has_value();
}

bool Advertisements::adsKnown() const { return m_deps.api.freshness().inFlightFlag(kAds) == false; }

QCoro::Task<> Advertisements::whenAdsKnown(std::chrono::milliseconds bound) {
    if (adsKnown()) co_return;
    // One timer bound to this service, ended early by the refresh that
    // brings the flag down: no polling.
    auto *limit = new QTimer(this);
    limit->setSingleShot(true);
    connect(this, &Advertisements::refreshEnded, limit, [this, limit] {
        // Restarting with 0 lets the waiting coroutine resume from the event loop instead of
        // inside the refresh's signal.
        if (adsKnown()) limit->start(0);
    });
    limit->start(bound);
    // Also ends when the bound runs out, so a caller cannot take the return as proof that the ads
    // are known.
    co_await limit;
    limit->deleteLater();
}

} // namespace vesk
