#include "app/connection/homeenvironment.h"

#include "app/account/accountcontroller.h"
#include "app/foundation/apitext.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/connection/nodecontroller.h"
#include "app/connection/topsitesmenu.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogservice.h"
#include "app/content/homenotice.h"
#include "app/foundation/analyticsservice.h"
#include "app/shell/approot.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"
#include "app/content/menus.h"
#include "app/shell/openroute.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "app/shell/startupdeps.h"
#include "app/shell/traymenu.h"

#include <chrono>

namespace vesk {

namespace {
AccountController *accountHolder() { return AppRoot::instance()->account(); }

HomeNoticeState &noticeState() {
    static auto *state = new HomeNoticeState(); // lives as long as the window
    return *state;
}

Instant nowInstant() { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); }
} // namespace

HomeEnvironment defaultHomeEnvironment() {
    HomeEnvironment env;
    env.tunnel = [] { return ServiceRegistry::instance().get<TunnelService>(); };
    env.account = [] {
        HomeAccountView view;
        auto *a = accountHolder();
        if (!a) return view;
        view.signedIn = a->isSignedIn();
        view.hasUser = a->current().has_value();
        view.planSecondsLeft = std::chrono::duration_cast<std::chrono::seconds>(a->planTimeLeft()).count();
        view.dataLeft = a->formatDataLeft();
        if (a->current()) view.userType = a->current()->type;
        return view;
    };
    env.refreshUserStatus = [](std::optional<QString> node) -> QCoro::Task<> {
        auto *a = accountHolder();
        if (!a) co_return;
        StatusPollOptions options;
        options.withUsage = true;
        options.node = std::move(node);
        co_await a->refreshUserStatus(options);
    };
    env.refreshUserStatusAtMost = [](std::chrono::seconds minInterval) -> QCoro::Task<> {
        auto *a = accountHolder();
        if (!a) co_return;
        StatusPollOptions options;
        options.minInterval = minInterval;
        co_await a->refreshUserStatus(options);
    };
    env.selection = []() -> std::optional<HomeSelectionView> {
        auto *nodes = AppRoot::instance()->nodes();
        if (!nodes || !nodes->selection()) return std::nullopt;
        const NodeChoice &choice = *nodes->selection();
        HomeSelectionView view{choice.type, choice.region, bool(choice.selected), {}, {}};
        if (choice.selected) {
            view.nodeName = choice.selected->name;
            view.nodeType = choice.selected->type;
        }
        return view;
    };
    env.clearNodeSelection = [] {
        if (auto *nodes = AppRoot::instance()->nodes()) detach(nodes->clearNodeSelection());
    };
    env.hostChosen = [] { return HostState::instance().hostChosen(); };
    env.recheckHostsSilently = []() -> QCoro::Task<> {
        RecheckOptions options;
        options.silent = true;
        co_await recheckHosts(options);
    };
    env.logEvent = [](const QString &event, const QVariantMap &params) {
        if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>()) analytics->logEvent(event, params);
    };
    env.showDialog = [](AppDialog dialog) -> QCoro::Task<QVariant> { co_return co_await DialogService::instance().show(dialog); };
    env.openRoute = [](const QString &route, const QVariantMap &query) {
        OpenRouteOptions options;
        if (!query.isEmpty()) options.query = query;
        startOpenRoute(route, AppRouter::root(), options);
    };
    env.showAdOverlay = [](const QString &region) {
        if (StartupDeps::instance().showAdOverlay) StartupDeps::instance().showAdOverlay(region);
    };
    // The guest offer and the account prompts come with the account screens.
    env.offerGuestMode = [](bool) { logMessage(QStringLiteral("Guest offer is not available yet")); };
    env.showAccountRequiredPrompt = [] { logMessage(QStringLiteral("Account prompt is not available yet")); };
    env.showGuestStatusPrompt = [] { logMessage(QStringLiteral("Guest status prompt is not available yet")); };
    env.menuOffersTopSites = [] {
        QVariantList menu;
        for (const MenuGroup &group : mainMenuGroups()) {
            QVariantList items;
            for (const MenuItem &item : group) items << item;
            menu << QVariant(items);
        }
        return menuOffersTopSites(menu);
    };
    env.showSitesOnConnect = []() -> std::optional<bool> {
        auto prefs = ServiceRegistry::instance().get<Preferences>();
        return prefs ? prefs->boolValue(QStringLiteral("showSitesOnConnect")) : std::nullopt;
    };
    // The recommended-sites sheet comes with the content screens.
    env.openTopSitesOnConnect = [] {};
    env.refreshTray = [] {
        detach(TrayMenu::instance().updateTrayIcon());
        detach(TrayMenu::instance().refreshTrayMenu());
    };
    env.writeLaunchTime = [] {
        if (auto prefs = ServiceRegistry::instance().get<Preferences>())
            prefs->setValue(QStringLiteral("appLaunchTime"), formatUtcDateTime(nowInstant()));
    };
    env.refreshRemoteConfigAtMost60s = []() -> QCoro::Task<> {
        RefreshConfigOptions options;
        options.maxAge = std::chrono::seconds(60);
        co_await refreshRemoteConfig(options);
    };
    env.startPeriodicHostCheck = [] { startPeriodicHostCheck(); };
    env.startHostRetryTimer = [](QTimer &timer) { startHostRetryTimer(timer); };
    env.watchHolders = [](QObject *receiver, std::function<void()> onChange) {
        if (auto *a = accountHolder()) QObject::connect(a, &AccountController::changed, receiver, onChange);
        if (auto *l = AppRoot::instance()->localisation())
            QObject::connect(l, &LocalisationController::changed, receiver, onChange);
    };
    env.showHomePopups = [] {
        // The expiry notice and the update prompt come with the store and
        // content screens; the home notice is here already.
        detach(showHomeNotice(&noticeState()));
    };
    env.homeIsTopRoute = [] {
        auto *router = AppRouter::root();
        return router && router->currentName() == QLatin1String("home");
    };
    env.showHomeNotice = [](std::optional<bool> suppress) { detach(showHomeNotice(&noticeState(), suppress)); };
    env.homeNoticeOpen = [] { return noticeState().showing(); };
    env.haptic = [] {};
    return env;
}

} // namespace vesk
