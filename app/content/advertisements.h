#pragma once
#include "app/backend/webcontent.h"
#include "app/content/adregistry.h"
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>

#include <chrono>
#include <optional>

namespace vesk {

class AccountController;
class ApiClient;
class AppContext;
class ConfigValues;
class HostState;
class ImageCache;
class LocalisationController;

struct AdvertisementsDeps {
    ApiClient &api;
    AppContext &context;
    const ConfigValues &config;
    const HostState &hosts;
    const LocalisationController &l10n;
    const AccountController &account;
    ImageCache &images;
    const ErrorReporter &errors;
};

// The feed's items filed by region: each rewritten for the web-content proxy,
// normalised, and kept only when its type is known and it is meant for this
// app and channel. An item of several regions is one object in each list.
AdRegions fileAdsFeed(const QVariantList &items, const WebContentBases &bases, const QString &appWord, const QString &channelText);

// The advertisements of the ads feed: their refresh, the registry, and the
// choice of the ad a region shows to the current user.
class Advertisements : public QObject {
    Q_OBJECT
public:
    explicit Advertisements(AdvertisementsDeps deps, QObject *parent = nullptr);

    static constexpr std::chrono::hours kMaxAge{6};

    // Fetches and files the ads of a language (default: the current one)
    // when they are stale, then the current language's when the language
    // changed meanwhile. True when the current language's ads were filed.
    // A failed refresh keeps what was filed before.
    QCoro::Task<bool> refreshAds(std::optional<QString> language = std::nullopt);
    // refreshAds without waiting; adsFiled() follows a true answer.
    void startRefresh(std::optional<QString> language = std::nullopt);

    // The region's ads of the current language that target the current user.
    QList<AdItemPtr> eligibleAdsForRegion(const QString &region) const;
    // The ad the region shows next; none while one of the region's ads is on
    // screen (unless forced) or when no ad is eligible. Starts loading the
    // images of the chosen ad and of the one after it.
    std::optional<AdEntry> pickAdForRegion(const QString &region, bool force = false);
    bool hasVisibleAd(const QString &region) const { return m_registry.hasVisibleAd(region); }
    void markAdShown(const QString &region) { m_registry.markAdShown(region); }
    void markAdHidden(const QString &region) { m_registry.markAdHidden(region); }
    // Picks (forced) the ad of every region of the current language, which
    // loads their images.
    void precacheAllAds();
    // Starts loading the image of an image ad into the image cache.
    void precacheAdImage(const AdItem &item);
    // Whether the image of an address is in the image cache.
    bool isImageHeld(const QString &url) const;

    // Completes once the ads are known (the "ads" fetch flag was written and
    // is down) or after the bound; never when this service goes first.
    QCoro::Task<> whenAdsKnown(std::chrono::milliseconds bound);
    // Whether the user is the audience of an ad now.
    bool isTargeted(const AdItem &item) const;

    const AdRegistry &registry() const { return m_registry; }
    // Replaces a language's ads as a whole, as a successful refresh does.
    void fileAds(const QString &language, AdRegions regions) { m_registry.file(language, std::move(regions)); }
    WebContentBases webContentBases() const;
    const LocalisationController &l10n() const { return m_deps.l10n; }
    const AccountController &account() const { return m_deps.account; }

Q_SIGNALS:
    // The current language's ads were filed anew.
    void adsFiled();
    // A refresh ended, filed or not: the "ads" fetch flag is down.
    void refreshEnded();

private:
    bool adsKnown() const;

    AdvertisementsDeps m_deps;
    AdRegistry m_registry;
    TaskScope m_tasks;
};

} // namespace vesk
