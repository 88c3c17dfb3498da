#pragma once
#include "app/account/accountcontroller.h"
#include "app/account/accountevents.h"
#include "app/account/accountprompts.h"
#include "app/backend/apiclient.h"
#include "app/backend/countrystate.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hostrecheck.h"
#include "app/backend/hoststate.h"
#include "app/backend/remoteconfig.h"
#include "app/backend/servicehostcheck.h"
#include "app/backend/translationsfetch.h"
#include "app/connection/countrydetection.h"
#include "app/connection/dialogregiontestui.h"
#include "app/connection/homeenvironment.h"
#include "app/connection/networkrepair.h"
#include "app/connection/nodecontroller.h"
#include "app/content/aboutscreendeps.h"
#include "app/content/adbannerhost.h"
#include "app/content/adoverlay.h"
#include "app/content/advertisements.h"
#include "app/content/backupdomain.h"
#include "app/content/contentlists.h"
#include "app/content/contentscreendeps.h"
#include "app/content/homenotice.h"
#include "app/content/localnotifications.h"
#include "app/content/menus.h"
#include "app/content/topsitesdialog.h"
#include "app/content/updatecheck.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appactivity.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/currentuser.h"
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/errorreporter.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/foundation/taskscope.h"
#include "app/shell/approuter.h"
#include "app/shell/backgroundentry.h"
#include "app/shell/deeplinks.h"
#include "app/shell/hostreload.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/minimalstart.h"
#include "app/shell/openroute.h"
#include "app/shell/pagepreload.h"
#include "app/shell/platformlayers.h"
#include "app/shell/shell.h"
#include "app/shell/startupfailurereason.h"
#include "app/shell/startuppage.h"
#include "app/shell/traymenu.h"
#include "app/shell/windowmanager.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/checkinclock.h"
#include "app/store/planscontroller.h"
#include "app/store/storepurchases.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogservice.h"
#include "app/ui/noticehtml.h"
#include "app/ui/screenroutes.h"
#include "app/ui/sharedviews.h"
#include "app/ui/snackbar.h"
#include "app/ui/theme.h"
#include "app/ui/urlopener.h"
#include "app/ui/viewimages.h"
#include "app/ui/webimages.h"
#ifdef VESK_AUTOMATION
#include "app/shell/automation.h"
#endif

#include <QObject>
#include <QStringList>

#include <memory>

class QQmlEngine;
class QQuickView;

namespace vesk {

// The one place that builds the application: every service and holder, each
// handed what it needs through its constructor, in the order they depend on
// each other, and the signals that carry effects from one feature to
// another, connected once. A missing platform layer fails here, at start-up.
class CompositionRoot : public QObject {
    Q_OBJECT
public:
    CompositionRoot(DeploymentSettings settings, PlatformLayers platform, QObject *parent = nullptr);
    ~CompositionRoot() override;

    // The start screen's state and the home screen's environment, as the
    // route factories build them.
    StartupPageDeps startupPageDeps();
    HomeEnvironment homeEnvironment();
    // What every ad view uses: the screens' banners and the overlay.
    AdSlotDeps adSlotDeps() { return AdSlotDeps{adverts, analytics, config, urls}; }
    AboutScreenDeps aboutScreenDeps();
    // What the recommended-sites and FAQ screens use.
    ContentScreenDeps contentScreenDeps() {
        return ContentScreenDeps{contentLists, l10n, prefs, analytics, config, urls, adSlotDeps(), errors};
    }
    NodeControllerEnvironment nodeEnvironment();

    // Hands the holders and services the views use to an engine, as the
    // singletons of the QML module.
    void bindViewServices(QQmlEngine &engine);
    // Hands the holders and services to a view and loads the root page.
    void runRootView(QQuickView &view);

    // Services set up by the start-up sequence, in the order it set them up.
    QStringList setUpOrder() const { return m_setUpOrder; }
    void recordSetUp(const QString &name) { m_setUpOrder << name; }
    QString supportFolder() const { return m_supportFolder; }
    // Work of the start-up sequence that outlives its steps.
    TaskScope &tasks() { return m_tasks; }
    void setSupportFolder(const QString &folder) { m_supportFolder = folder; }
    // Test runs only: plan time passes `scale` times faster than real time.
    void setPlanTimeScale(double scale);

    // Foundation.
    DeploymentSettings settings;
    PlatformLayers platformLayers;
    Preferences prefs;
    AnalyticsService analytics;
    ErrorReporter errors;
    SecureValueStore secure;
    CurrentUser user;
    AppContext context;
    LocalisationController l10n;
    BrandAssets brand;
    // Whether the user is at the application, and its returns to it.
    AppActivity activity;
    // Backend and tunnel.
    HostState hosts;
    ApiClient api;
    RemoteConfig config;
    Theme theme;
    DialogService dialogs;
    TunnelService tunnel;
    CountryState country;
    HostDiscovery discovery;
    Translations translations;
    ServiceHostCheck serviceHosts;
    // Navigation the features use.
    ScreenRoutes screens;
    InitialisedSignal initialised;
    // Completes once the start-up sequence has set the services up.
    InitialisedSignal servicesSetUp;
    // Features.
    AccountController account;
    // What the account's screens announce to the features above the account.
    AccountEvents accountEvents;
    AppRouter router;
    UrlOpener urls;
    PlansController plans;
    AccessListController orders;
    Menus menus;
    Advertisements adverts;
    AdOverlay ads;
    // The recommended sites and the FAQ, and the sites dialog after a connect.
    ContentLists contentLists;
    TopSitesDialog sitesDialog;
    LocalNotifications notifications;
    CountryDetection countryDetection;
    DialogRegionTestUi regionTestUi;
    NodeController nodes;
    NetworkRepair repair;
    RouteOpener navigator;
    HostReloader reload;
    HostRecheck recheck;
    HomeNoticeState homeNotice;
    // The account-required and guest-status prompts every feature shows.
    AccountPrompts prompts;
    // The clock of the check-in button's day (whole-process tests move it).
    CheckInClock checkInClock;
    // The update check, the snack bar, saved pictures of views and the
    // backup-domain dialog.
    UpdateCheck updates;
    SnackBar snackBar;
    ViewImages viewImages;
    BackupDomainDialogs backupDomain;
    // The store's purchase stream and the purchase state the store pages share.
    StorePurchases purchases;
    // Views and shell.
    SharedViews sharedViews;
    NoticeHtml notices;
    WebImages webImages;
    WindowManager window;
    TrayMenu tray;
    Shell shell;
    DeepLinks links;
    MinimalStart start;
    StartupFailureReason startupFailure;
    BackgroundEntry background;
    // The home page, compiled while the start screen's requests are in flight;
    // after the window, so it lets go of the window's engine first.
    PagePreload homePreload;
#ifdef VESK_AUTOMATION
    Automation automation;
#endif

private:
    void connectFeatures();
    void registerRoutes();
    TaskScope m_tasks;
    QStringList m_setUpOrder;
    QString m_supportFolder;
    std::chrono::milliseconds m_planSecond{1000};
};

} // namespace vesk
