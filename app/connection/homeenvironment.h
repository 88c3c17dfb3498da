#pragma once
#include "app/connection/guestmode.h"
#include "app/connection/timeleftindicator.h"
#include "app/content/adslot.h"
#include "app/content/menus.h"
#include "app/store/checkinstate.h"
#include "app/ui/appdialog.h"
#include "app/ui/urlopener.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class AdOverlayService;
class AnalyticsService;
class AppActivity;
class ConfigValues;
class DialogService;
class ErrorReporter;
class HomeNoticeState;
class HostDiscovery;
class HostState;
class LocalisationController;
class Navigator;
class NodeController;
class Preferences;
class StorePurchases;
class TopSitesDialog;
class TunnelService;


// What the home screen reads of the account at one moment.
struct HomeAccountView {
    bool signedIn = false;
    bool hasUser = false;
    qint64 planSecondsLeft = 0; // whole seconds
    std::optional<qint64> bytesLeft = 0; // none: unlimited
    std::optional<QString> userType; // the record's type; none without a user

    bool hasDataLeft() const { return !bytesLeft || *bytesLeft > 0; }
};

// Everything the home screen and its connection control reach outside
// themselves: the composition root fills every entry over the running
// application, tests over fakes. The home state refuses an environment with
// a gap.
struct HomeEnvironment {
    TunnelService *tunnel = nullptr;
    const LocalisationController *l10n = nullptr;
    const ErrorReporter *errors = nullptr;
    // The application's return to the foreground the home screen reacts to.
    const AppActivity *activity = nullptr;
    std::function<HomeAccountView()> account;
    // The status poll of a connect request (usage requested, the node text).
    std::function<QCoro::Task<>(std::optional<QString> node)> refreshUserStatus;
    // A poll that is skipped when the last one is younger than minInterval.
    std::function<QCoro::Task<>(std::chrono::seconds minInterval)> refreshUserStatusAtMost;
    // The node selection a connect goes to, dropped when above the user's tier.
    NodeController *nodes = nullptr;
    // Whether a backend host is chosen.
    const HostState *hosts = nullptr;
    std::function<QCoro::Task<>()> recheckHostsSilently;
    // Where the connect button's and the return's events go.
    AnalyticsService *analytics = nullptr;
    // Shows the connect request's dialogs.
    DialogService *dialogs = nullptr;
    // The ad laid over the screen after a connect.
    AdOverlayService *ads = nullptr;
    // The guest offer and the account prompts of a user without an account.
    std::optional<GuestModeDeps> guest;
    // The plan's time and data left in the header row.
    std::optional<TimeLeftDeps> timeLeft;
    // What the banner of the region "home_footer" shows its ads with.
    std::optional<AdSlotDeps> footerAds;
    // What the daily check-in button works with.
    std::optional<CheckInDeps> checkIn;
    std::function<bool()> menuOffersTopSites;
    // The user's switch of the sites after a connect, and the launch time
    // written on each return to the foreground.
    Preferences *prefs = nullptr;
    // The recommended sites opened after a connect.
    TopSitesDialog *sitesDialog = nullptr;
    std::function<QCoro::Task<>()> refreshRemoteConfigAtMost60s;
    // The throttled host check of the return to the foreground; the
    // discovery starts the 60-second host retry timer the home screen holds.
    std::function<void()> startPeriodicHostCheck;
    HostDiscovery *discovery = nullptr;
    // Calls back whenever the account or localisation holder notifies.
    std::function<void(QObject *receiver, std::function<void()> onChange)> watchHolders;
    // After the first frame: expiry notice, home notice and update check.
    std::function<void()> showHomePopups;
    // Opens the pages the home screen leads to, and tells which page is on
    // top (the return to the foreground acts on the home page only).
    Navigator *navigator = nullptr;
    std::function<void(std::optional<bool> suppress)> showHomeNotice;
    // Whether the home notice is showing.
    const HomeNoticeState *homeNotice = nullptr;
    // The remote configuration's values (the notice bar and its link).
    const ConfigValues *config = nullptr;
    // Opens the notice bar's link.
    UrlOpener *urls = nullptr;
    // The menus of the app bar.
    const Menus *menus = nullptr;
    // The home screen drew its first frame.
    std::function<void()> firstFrameDrawn;
    // The store's purchase stream, listened to while signed in in a build
    // sold through the store.
    StorePurchases *purchases = nullptr;
    std::chrono::milliseconds refreshInterval{60000};
    std::chrono::milliseconds noticeDelay{300};

    // Throws std::logic_error naming the first entry left unset.
    void requireComplete() const;
};

} // namespace vesk
