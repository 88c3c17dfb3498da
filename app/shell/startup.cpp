#include "app/shell/startup.h"

#include "app/backend/tlswarmup.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/shell/compositionroot.h"
#include "app/shell/devhooks.h"
#include "app/tunnel/tunnelcore.h"

#include <QApplication>
#include <QDir>
#include <QQmlEngine>
#include <QQuickView>
#include <QStandardPaths>

#include <exception>

namespace vesk {

namespace {

// A start-up that cannot go on: logged, reported as "error_app_init" and
// shown in the window with a way out.
void reportStartupFailure(CompositionRoot &root, const QString &reason) {
    logMessage(QStringLiteral("Start-up failed: ") + reason);
    root.analytics.logEvent(QStringLiteral("error_app_init"), {{QStringLiteral("reason"), reason}});
    QQuickView *view = root.window.view();
    if (!view) return;
    // The tray is not set up after a failed start-up, so the window's own
    // close button and the Quit button end the process.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    root.startupFailure.set(reason);
    root.bindViewServices(*view->engine());
    view->setSource(QUrl(QStringLiteral("qrc:/Vesk/StartupFailure.qml")));
    root.window.setSizeLimits();
    root.window.show();
#ifdef VESK_AUTOMATION
    root.automation.startFromEnvironment();
#endif
}

} // namespace

QCoro::Task<> setUpServices(CompositionRoot &root) {
    if (!root.setUpOrder().isEmpty()) {
        // Once per process; a repeat (each foreground repeat of the
        // background run) reads the preferences again, so that values
        // another process wrote meanwhile are seen.
        VESK_AWAIT(root.prefs.reload());
        co_return;
    }
    // The services exist since the root was built; these are the steps that
    // make them ready, in the order the start-up specifies. The preferences
    // were read from disk as the root built them, a moment ago: nothing here
    // waits, so the secure store is open before the event loop runs anything
    // that reads it (the account holder's stored user among them).
    root.recordSetUp(QStringLiteral("Preferences"));
    root.recordSetUp(QStringLiteral("AnalyticsService"));
    root.recordSetUp(QStringLiteral("PackageInfo"));
    root.recordSetUp(QStringLiteral("ApiClient"));
    root.recordSetUp(QStringLiteral("TunnelService"));
    const QString support = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!support.isEmpty() && QDir().mkpath(support)) root.setSupportFolder(support);
    createLogger();
    root.secure.openFor(root.context.app());
    root.recordSetUp(QStringLiteral("SecureStorage"));
    root.servicesSetUp.complete();
}

QCoro::Task<> initIdentity(CompositionRoot &root) {
    IdentityDefaults known;
    known.globalMode = root.tunnel.currentGlobalMode();
    known.apiHostInList = root.hosts.apiHostInList();
    known.savedHost = root.prefs.stringValue(QStringLiteral("host"));
    VESK_AWAIT(initAppContext(root.context, root.secure, root.analytics, known));
}

QCoro::Task<> runStartup(CompositionRoot &root) {
    try {
        // Steps 1 and 2 (binding, orientation, overlay style) have no desktop counterpart.
        {
            auto services = setUpServices(root);
            auto clipboard = readClipboardLaunchParameters(root.context, *root.platformLayers.shareService);
            auto window = root.window.ensureInitialized();
            co_await std::move(services);
            co_await std::move(clipboard);
            co_await std::move(window);
        }
        logMessage(QStringLiteral("Service set up"));

        applyClipboardSource(root.context);
#ifdef VESK_AUTOMATION
        // Lets whole-process tests see how a failed start-up ends.
        if (qEnvironmentVariable("VESK_TEST_FAIL_STARTUP") == QLatin1String("app_context"))
            throw std::runtime_error("simulated identity failure");
#endif
        VESK_AWAIT(initIdentity(root));
        logMessage(QStringLiteral("App context init"));

        VESK_AWAIT(loadTunnelCore(root.tunnel, root.prefs, root.tasks()));
        VESK_AWAIT(root.tunnel.refreshTunnelState(false, root.tunnel.tunneled(), true));
        logMessage(QStringLiteral("Tunnel Init"));

        root.tasks().start([](LocalNotifications *notifications) -> QCoro::Task<> {
            VESK_AWAIT(notifications->initialise());
            VESK_AWAIT(notifications->handleNotificationLaunch());
        }(&root.notifications));
    } catch (const std::exception &e) {
        reportStartupFailure(root, QString::fromUtf8(e.what()));
        co_return;
    }

    try {
        root.tray.setUp();
        VESK_AWAIT(root.window.setFixedBounds());
        root.window.setSizeLimits();
        root.window.show();
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Window set-up failed: ") + QString::fromUtf8(e.what()));
    }
    logMessage(QStringLiteral("Window set up"));

    try {
        root.runRootView(*root.window.view());
#ifdef VESK_AUTOMATION
        root.automation.startFromEnvironment();
#endif
    } catch (const std::exception &e) {
        reportStartupFailure(root, QString::fromUtf8(e.what()));
    }
}

Application::Application(std::unique_ptr<CompositionRoot> root) : m_root(std::move(root)) {}

Application::~Application() = default;

std::unique_ptr<CompositionRoot> buildCompositionRoot(QGuiApplication *application, LinkSource &links,
                                                      MethodChannel &vpnChannel) {
    const DeploymentSettings settings = DeploymentSettings::load(DeploymentSettings::defaultPath());
    PlatformLayers platform = PlatformLayers::desktop(links, vpnChannel, settings);
    platform.application = application;
    return std::make_unique<CompositionRoot>(settings, std::move(platform));
}

std::unique_ptr<Application> appMain(QGuiApplication &application, LinkSource &links, MethodChannel &vpnChannel) {
    // Ready by the time the start screen's trust step and first secure
    // request need the TLS library.
    warmUpTlsInBackground();
    auto app = std::make_unique<Application>(buildCompositionRoot(&application, links, vpnChannel));
    app->root().tasks().start(runStartup(app->root()));
    return app;
}

} // namespace vesk
