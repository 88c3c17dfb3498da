#include "app/shell/compositionroot.h"

#include "app/account/accountroutes.h"
#include "app/connection/connectionroutes.h"
#include "app/connection/topsitesmenu.h"
#include "app/content/aboutroutes.h"
#include "app/content/contentroutes.h"
#include "app/content/settingsroutes.h"
#include "app/foundation/apitext.h"
#include "app/foundation/appdisplayname.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/shell/automationcommands.h"
#include "app/shell/devhooks.h"
#include "app/store/checkinstate.h"
#include "app/store/accountpageroute.h"
#include "app/store/expirynotice.h"
#include "app/store/storeroutes.h"
#include "app/store/referralroutes.h"
#include "platform/flagsource.h"
#include "platform/methodchannel.h"
#include "platform/urllauncher.h"

#include <QLocale>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickView>
#include <QSslConfiguration>

namespace vesk {

namespace {

PlatformLayers checked(PlatformLayers platform) {
    platform.requireComplete();
    return platform;
}

// Numbers, dates and the controls' own texts follow the chosen language.
void applyLocale(const QLocale &locale, QQmlEngine *engine) {
    QLocale::setDefault(locale);
    if (engine) engine->setUiLanguage(locale.bcp47Name());
}

// This build's package values; a development run may name another version
// ("app_version" of the development settings) to meet an update or a
// version rule of the configuration.
PackageInfo packageOf(const DeploymentSettings &settings) {
    PackageInfo package = PackageInfo::ofThisBuild();
    const QString version = settings.development(QStringLiteral("app_version"));
    if (!version.isEmpty()) package.version = version;
    return package;
}
} // namespace

// Members name later members only to keep a reference; none is used before
// the constructor body runs.
CompositionRoot::CompositionRoot(DeploymentSettings deployment, PlatformLayers platform, QObject *parent)
    : QObject(parent), settings(std::move(deployment)), platformLayers(checked(std::move(platform))),
      prefs(platformLayers.preferencesFile), analytics(platformLayers.analyticsSink, analyticsPlatformOptions(settings)),
      errors(&analytics), secure(settings.appKey(), platformLayers.secureStorage),
      context(prefs, packageOf(settings), platformLayers.deviceInfo, user), l10n(prefs, analytics, context, errors),
      brand(context, errors), activity(platformLayers.application), hosts(analytics, prefs, secure),
      api(context, hosts, config, prefs, l10n, analytics, settings.signTable()),
      config(api, hosts, context, secure, prefs, analytics, activity, errors), theme(nullptr), dialogs(l10n, config),
      tunnel(prefs, analytics, context, user, config, *platformLayers.vpnChannel, errors), country(prefs, api, l10n),
      discovery(DiscoveryDeps{hosts, api, secure, prefs, config, country, tunnel, user, l10n, errors},
                DiscoverySettings::fromDeployment(settings)),
      translations(api, l10n, errors), serviceHosts(hosts, config),
      account(AccountDeps{api, hosts, config, prefs, secure, analytics, context, user, tunnel, dialogs, navigator, l10n, errors}),
      router(screens, initialised, [this] { return account.isSignedIn(); }, analytics),
      urls(*platformLayers.urlLauncher, analytics, context, navigator, serviceHosts, errors), plans(api, account, context, l10n, *platformLayers.storeFacility, dialogs),
      orders(api, account, context, l10n), menus(MenusDeps{config, context, account, urls, errors}),
      adverts(AdvertisementsDeps{api, context, config, hosts, l10n, account, *platformLayers.imageCache, errors}),
      ads(adSlotDeps(), navigator, errors),
      contentLists(ContentListsDeps{api, context, config, hosts, l10n, account, *platformLayers.imageCache, errors}),
      sitesDialog(contentScreenDeps(), dialogs),
      notifications(LocalNotificationsDeps{prefs, config, account, context, analytics, urls, activity, errors, platformLayers.localNotifier,
                                           platformLayers.notificationsFile}),
      countryDetection(api, tunnel, country, l10n, CountryServices::fromDeployment(settings)),
      regionTestUi(dialogs, navigator, l10n, errors),
      nodes(NodeControllerDeps{api, hosts, secure, analytics, brand, country, countryDetection, *platformLayers.flags, errors},
            nodeEnvironment()),
      repair(NetworkRepairDeps{tunnel, hosts, discovery, dialogs, navigator, analytics, l10n, errors}),
      navigator(RouteOpenerDeps{router, urls, dialogs, l10n, config, analytics, account, repair, backupDomain, errors}),
      reload(translations, account, nodes, orders, hosts, prefs, errors),
      recheck(HostRecheckDeps{hosts, discovery, api, config, context, secure, prefs, tunnel, dialogs, navigator, l10n, reload,
                              repair, errors}),
      homeNotice(prefs), prompts(dialogs, navigator, l10n),
      updates(UpdateCheckDeps{config, context, l10n, dialogs, navigator, urls, analytics, errors}),
      snackBar(nullptr), viewImages(*platformLayers.imageFiles, snackBar, l10n),
      backupDomain(BackupDomainDeps{config, settings.value(QStringLiteral("official_web_site")), l10n, context, dialogs, viewImages,
                                    analytics, errors}),
      purchases(StorePurchasesDeps{*platformLayers.storeFacility, plans, account, secure, context, dialogs, navigator, l10n, analytics,
                                   errors}),
      sharedViews(l10n, context, recheck), notices(config, urls), webImages(platformLayers.imageCache),
      tray(platformLayers.application, window, brand, l10n, tunnel, nodes, errors), shell(tray),
      links(*platformLayers.links, router, navigator, initialised, menus, context, errors), start(links, errors),
      startupFailure(nullptr), background(BackgroundDeps{[this]() -> QCoro::Task<> { VESK_AWAIT(servicesSetUp.wait()); }, prefs, account, analytics,
                                hosts, config, recheck, notifications, errors}),
#ifdef VESK_AUTOMATION
      automation(window, tray, *platformLayers.links, errors),
#endif
      m_tasks(errors) {
    connectFeatures();
    registerRoutes();
    registerAutomationCommands(*this);
}

CompositionRoot::~CompositionRoot() {
    // Work still waiting on a dialog (the start flow's consent, for one)
    // unwinds now, while every service it may touch on its way out lives;
    // left waiting, its frames would stay suspended for ever.
    dialogs.cancelAll();
    // Torn down in the reverse order of building. The views and the pages
    // came last, long after the members, and use nearly all of them (a
    // page's ad slot hands its ad back to the registry as it goes), but the
    // pages are the router's children and the router is built early: left
    // to the members' order they would outlive the services they use. So
    // the views go first (the compiled home page before the engine it
    // belongs to), then the pages, then the members, last built first.
    homePreload.release();
    window.destroyView();
    router.deletePages();
}

NodeControllerEnvironment CompositionRoot::nodeEnvironment() {
    NodeControllerEnvironment env;
    env.account = [this]() -> std::optional<NodeAccount> {
        NodeAccount a;
        if (account.current()) {
            a.token = account.current()->token;
            a.userType = account.current()->type;
        }
        a.isAdmin = account.isAdmin();
        a.audienceType = account.userType();
        return a;
    };
    env.language = [this] { return l10n.language(); };
    env.tunnelUp = [this] { return tunnel.tunneled(); };
    env.stopTunnel = [this]() -> QCoro::Task<> { VESK_AWAIT(tunnel.stopTunnel()); };
    env.startTunnel = [this](bool restart) -> QCoro::Task<bool> {
        VESK_AWAIT_AS(const bool up, tunnel.startTunnel(restart));
        co_return up;
    };
    env.sendServerEndpoint = [this](NodePtr node) -> QCoro::Task<> {
        VESK_AWAIT(tunnel.sendServerEndpoint(node ? std::optional<ServerNode>(*node) : std::nullopt));
    };
    env.refreshUserStatus = [this](const QString &nodeText) {
        StatusPollOptions options;
        options.withUsage = true;
        if (!nodeText.isEmpty()) options.node = nodeText;
        m_tasks.start(account.refreshUserStatus(std::move(options)));
    };
    env.ui = std::shared_ptr<RegionTestUi>(&regionTestUi, [](RegionTestUi *) {});
    // One trust, with its context, for every probe while the process's trust
    // stays as it is: the roots the start-up installs on a worker may come
    // in after the first probes, and the probes after it verify under them.
    struct MadeTrust {
        QSslConfiguration from;
        ProbeTrust trust;
    };
    env.probeSsl = [this, made = std::make_shared<std::optional<MadeTrust>>()] {
        const QSslConfiguration now = QSslConfiguration::defaultConfiguration();
        if (!*made || (*made)->from != now) *made = MadeTrust{now, ProbeTrust(nodeProbeSslConfiguration(settings))};
        return (*made)->trust;
    };
    return env;
}

HomeEnvironment CompositionRoot::homeEnvironment() {
    HomeEnvironment env;
    env.tunnel = &tunnel;
    env.l10n = &l10n;
    env.errors = &errors;
    env.activity = &activity;
    env.account = [this] {
        HomeAccountView view;
        view.signedIn = account.isSignedIn();
        view.hasUser = account.current().has_value();
        view.planSecondsLeft = std::chrono::duration_cast<std::chrono::seconds>(account.planTimeLeft()).count();
        view.bytesLeft = account.bytesLeft();
        if (account.current()) view.userType = account.current()->type;
        return view;
    };
    env.refreshUserStatus = [this](std::optional<QString> node) -> QCoro::Task<> {
        StatusPollOptions options;
        options.withUsage = true;
        options.node = std::move(node);
        VESK_AWAIT(account.refreshUserStatus(options));
    };
    env.refreshUserStatusAtMost = [this](std::chrono::seconds minInterval) -> QCoro::Task<> {
        StatusPollOptions options;
        options.minInterval = minInterval;
        VESK_AWAIT(account.refreshUserStatus(options));
    };
    env.nodes = &nodes;
    env.hosts = &hosts;
    env.recheckHostsSilently = [this]() -> QCoro::Task<> {
        RecheckOptions options;
        options.silent = true;
        VESK_AWAIT(recheck.recheckHosts(options));
    };
    env.analytics = &analytics;
    env.dialogs = &dialogs;
    env.ads = &ads;
    env.guest.emplace(GuestModeDeps{account, prompts, config, prefs, dialogs, nodes, ads, analytics, l10n, errors});
    env.timeLeft.emplace(TimeLeftDeps{account, tunnel, hosts, secure, dialogs, navigator, l10n, errors, m_planSecond});
    env.footerAds.emplace(adSlotDeps());
    env.checkIn.emplace(CheckInDeps{account, orders, prompts, config, l10n, analytics, dialogs, navigator, ads, checkInClock, activity,
                                    errors});
    env.menuOffersTopSites = [this] {
        QVariantList menu;
        for (const MenuGroup &group : menus.mainMenuGroups()) {
            QVariantList items;
            for (const MenuItem &item : group) items << item;
            menu << QVariant(items);
        }
        return menuOffersTopSites(menu);
    };
    env.prefs = &prefs;
    env.sitesDialog = &sitesDialog;
    env.refreshRemoteConfigAtMost60s = [this]() -> QCoro::Task<> {
        RefreshConfigOptions options;
        options.maxAge = std::chrono::seconds(60);
        VESK_AWAIT(config.refresh(options));
    };
    env.startPeriodicHostCheck = [this] { discovery.startPeriodicHostCheck(); };
    env.discovery = &discovery;
    env.watchHolders = [this](QObject *receiver, std::function<void()> onChange) {
        QObject::connect(&account, &AccountController::changed, receiver, onChange);
        QObject::connect(&l10n, &LocalisationController::changed, receiver, onChange);
        QObject::connect(&menus, &Menus::changed, receiver, onChange);
        QObject::connect(&config, &RemoteConfig::applied, receiver, onChange);
    };
    env.showHomePopups = [this] {
        showExpiryNotice(account, snackBar, l10n);
        m_tasks.start(showHomeNotice(HomeNoticeDeps{config, secure, dialogs, urls, l10n}, &homeNotice));
        updates.startCheckForUpdate(UpdateCheckOptions{.useChannelMode = false, .refreshConfig = false, .interactive = false});
    };
    env.navigator = &navigator;
    env.showHomeNotice = [this](std::optional<bool> suppress) {
        m_tasks.start(showHomeNotice(HomeNoticeDeps{config, secure, dialogs, urls, l10n}, &homeNotice, suppress));
    };
    env.homeNotice = &homeNotice;
    env.config = &config;
    env.urls = &urls;
    env.menus = &menus;
    env.firstFrameDrawn = [this] { markHomeFrame(window.view()); };
    env.purchases = &purchases;
    return env;
}

AboutScreenDeps CompositionRoot::aboutScreenDeps() {
    return AboutScreenDeps{brand, context, l10n, config, account, menus, navigator, updates, analytics,
                           DiagnosticsDeps{hosts, discovery, api, config, context, secure, prefs, tunnel, dialogs, navigator, urls,
                                           l10n, reload, *platformLayers.shareService, snackBar, errors},
                           errors};
}

StartupPageDeps CompositionRoot::startupPageDeps() {
    return StartupPageDeps{settings, prefs,  secure,       context,       account, orders, nodes, tunnel, hosts,
                           discovery, recheck, config, translations, dialogs, urls, l10n, notifications, brand,
                           ads,       start,   tray,   window,  errors,       m_supportFolder,
                           api};
}

void CompositionRoot::connectFeatures() {
    // The user type changed: the menus follow the audience rules.
    connect(&account, &AccountController::audienceChanged, &menus, [this] { menus.buildMenus(); });
    // Signed out: the orders and plans of that account are dropped.
    connect(&account, &AccountController::signedOut, this, [this] {
        orders.resetAccesses();
        plans.resetPlans();
    });
    // A deleted account: its orders, plans and node selection go too.
    connect(&account, &AccountController::accountDeleted, this, [this] {
        orders.resetAccesses();
        plans.resetPlans();
        m_tasks.start(nodes.clearNodeSelection());
    });
    // A sign-in of the account's screens fetches the node list; a new
    // account drops the selection of the one before; home again after a
    // deletion, an update check it interrupted runs again.
    connect(&accountEvents, &AccountEvents::nodeListDue, this, [this] { m_tasks.start(nodes.fetchNodeList()); });
    connect(&accountEvents, &AccountEvents::signedUp, this, [this] { m_tasks.start(nodes.clearNodeSelection()); });
    connect(&accountEvents, &AccountEvents::returnedHomeAfterDeletion, &updates, [this] { updates.resumeInterruptedCheck(); });
    // Plan time is back while the automatic node pick waits for it.
    connect(&account, &AccountController::nodeReselectionDue, this, [this] {
        if (!nodes.hasNodes()) return;
        account.setNodeAutoSelectDone(true);
        m_tasks.start(nodes.revalidateNodeSelection(true));
    });
    // An applied configuration rebuilds the menus; with a settled host and a
    // window, the texts, region names and listeners of its language follow.
    connect(&config, &RemoteConfig::applied, &menus, [this] { menus.buildMenus(); });
    connect(&config, &RemoteConfig::dependentsStale, this, [this](const QString &lang) {
        if (!navigator.mounted()) return;
        translations.startRefresh(lang);
        adverts.startRefresh(lang);
        m_tasks.start(nodes.fetchRegionNames(std::nullopt, lang));
        l10n.notifyListeners();
    });
    // Newly filed ads redraw the screens that show ads; a new audience
    // loads the pictures of the ads it will see.
    connect(&adverts, &Advertisements::adsFiled, &l10n, [this] { l10n.notifyListeners(); });
    connect(&account, &AccountController::audienceChanged, &adverts, [this] { adverts.precacheAllAds(); });
    connect(&api, &ApiClient::configStale, this, [this] {
        RefreshConfigOptions options;
        options.useServerTime = true;
        config.startRefresh(options);
    });
    connect(&discovery, &HostDiscovery::silentRecheckRequested, this, [this] { recheck.startRecheck(RecheckOptions{.silent = true}); });
    connect(&translations, &Translations::sessionEnded, this, [this] { m_tasks.start(account.endSessionByServer()); });
    // The tunnel sends the selected node; the tray shows the connection.
    connect(&nodes, &NodeController::selectionChanged, this, [this] {
        tunnel.setSelectedNode(nodes.selectedNode());
        tray.refresh();
    });
    connect(&tunnel, &TunnelService::stateChanged, &tray, [this] { tray.refresh(); });
    connect(&l10n, &LocalisationController::viewsChanged, this, [this] {
        window.setTitle(resolveAppDisplayName(l10n, context));
        applyLocale(l10n.getCurrentLocale(), window.engine());
        tray.refresh();
    });
    // Every applied configuration plans its notifications anew.
    connect(&config, &RemoteConfig::applied, &notifications, [this] { notifications.startScheduling(); });
    // What a tapped notification opens shows in the window, brought forward.
    connect(&notifications, &LocalNotifications::notificationTapped, &window, [this] { window.show(); });
    // A language switched to by the user: its texts, configuration and region
    // names are fetched again, none of them awaited; listeners redraw once
    // the configuration is in.
    connect(&l10n, &LocalisationController::languageSwitched, this, [this](const QString &lang) {
        translations.startRefresh(lang);
        RefreshConfigOptions options;
        options.maxAge = std::chrono::seconds(60);
        m_tasks.then(config.refresh(options), [this](const std::optional<QString> &) { l10n.notifyListeners(); });
        m_tasks.start(nodes.fetchRegionNames(std::nullopt, lang));
    });
}

void CompositionRoot::registerRoutes() {
    screens.add({QStringLiteral("init"), QStringLiteral("qrc:/Vesk/StartupPage.qml"), {},
                 [this](const QVariantMap &, QObject *parent) -> QObject * { return new StartupPageState(startupPageDeps(), parent); }});
    registerAccountRoutes(screens,
                          LoginDeps{api, config, prefs, secure, analytics, account, dialogs, navigator, l10n, errors, brand, orders, ads,
                                    accountEvents},
                          DeviceListDeps{account, prompts, analytics, context, dialogs, navigator, l10n, errors},
                          AccountFormDeps{account, config, secure, analytics, context, brand, dialogs, navigator, l10n,
                                          *platformLayers.phoneNumbers, *platformLayers.flags, errors, orders, ads, accountEvents,
                                          *platformLayers.shareService});
    registerAccountPageRoute(screens,
                             AccountPageDeps{account, prompts, config, dialogs, navigator, analytics, l10n, accountEvents, errors},
                             PlanStatusCardDeps{account, navigator, l10n}, MyPlanDeps{account, orders, dialogs, analytics, l10n, errors});
    registerStoreRoutes(screens, context.appStoreMode(),
                        StoreScreenDeps{plans, orders, account, prompts, config, l10n, analytics, context, dialogs, navigator, urls, errors,
                                        purchases, *platformLayers.shareService});
    registerReferralRoutes(screens, ReferralScreenDeps{account, plans, api, prompts, config, l10n, analytics, dialogs, navigator, ads,
                                                       *platformLayers.shareService, *platformLayers.imageFiles, viewImages,
                                                       snackBar, errors});
    registerContentRoutes(screens, contentScreenDeps());
    registerSettingsRoutes(screens, SettingsScreenDeps{menus, account, config, l10n, context, brand, navigator, tunnel, prefs, dialogs,
                                                       analytics, country, *platformLayers.countryList, *platformLayers.flags,
                                                       countryDetection, errors});
    registerAboutRoutes(screens, aboutScreenDeps());
    registerConnectionRoutes(screens,
                             ConnectionScreenDeps{nodes, account, orders, l10n, config, api, analytics, dialogs, navigator, urls,
                                                  country, *platformLayers.countryList, errors},
                             [this] { return homeEnvironment(); });
}

void CompositionRoot::bindViewServices(QQmlEngine &engine) {
    // The module's own folder in the resources, where the engine finds its qmldir.
    engine.addImportPath(QStringLiteral("qrc:/"));
    // Before any view of the engine loads: its texts take the theme's font
    // and its controls the language's locale.
    theme.applyFont();
    applyLocale(l10n.getCurrentLocale(), &engine);
    bindViewService(engine, l10n);
    bindViewService(engine, account);
    bindViewService(engine, nodes);
    bindViewService(engine, plans);
    bindViewService(engine, orders);
    bindViewService(engine, theme);
    bindViewService(engine, shell);
    bindViewService(engine, router);
    bindViewService(engine, dialogs);
    bindViewService(engine, sharedViews);
    bindViewService(engine, start);
    bindViewService(engine, notices);
    bindViewService(engine, startupFailure);
    bindViewService(engine, webImages);
    bindViewService(engine, ads);
    webImages.installProvider(engine);
    bindViewService(engine, snackBar);
}

void CompositionRoot::setPlanTimeScale(double scale) {
    if (!(scale > 0)) return;
    // Plan time runs faster from this moment on: the account's clock and the
    // countdown's second alike.
    const Instant origin = nowInstant();
    account.setClock([origin, scale] {
        const auto real = nowInstant() - origin;
        return origin + std::chrono::duration_cast<std::chrono::microseconds>(real * scale);
    });
    m_planSecond = std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(qint64(1000 / scale)));
}

void CompositionRoot::runRootView(QQuickView &view) {
    bindViewServices(*view.engine());
    tray.setTranslated(true);
    links.startDeepLinkListener();
    router.go(QStringLiteral("/init"));
    view.setSource(QUrl(QStringLiteral("qrc:/Vesk/AppRoot.qml")));
    if (view.status() == QQuickView::Error) {
        for (const auto &e : view.errors()) logMessage(QStringLiteral("QML error: ") + e.toString());
    }
    // Once the start screen is up, the home page compiles meanwhile.
    QPointer<QQmlEngine> engine(view.engine());
    m_tasks.then(window.firstFrameDrawn(), [this, engine] {
        const ScreenRoute *home = screens.find(QStringLiteral("home"));
        if (engine && home) homePreload.start(*engine, QUrl(home->source));
    });
}

} // namespace vesk
