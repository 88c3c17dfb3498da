#include "app/shell/startup.h"

#include "app/backend/apiclient.h"
#include "app/tunnel/tunnelservice.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/shell/approot.h"
#include "app/foundation/detach.h"
#include "app/content/localnotifications.h"
#include "app/foundation/logsink.h"
#include "app/foundation/packageinfo.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securestoragefactory.h"
#include "app/foundation/serviceregistry.h"
#include "app/shell/shell.h"
#include "app/shell/traymenu.h"
#include "app/shell/windowmanager.h"
#ifdef VESK_AUTOMATION
#include "app/shell/automation.h"
#endif

#include <QApplication>
#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QStandardPaths>

#include <exception>

namespace vesk {

namespace {
QString g_appSupportPath;

template <class... Tasks> QCoro::Task<> awaitAll(Tasks &&...tasks) {
    // Each task was started eagerly by the caller; awaiting them in turn
    // waits for all, whatever order they finish in.
    (co_await std::forward<Tasks>(tasks), ...);
}
} // namespace

QString appSupportPath() { return g_appSupportPath; }

QCoro::Task<> registerPreferences() {
    auto &registry = ServiceRegistry::instance();
    if (registry.has<Preferences>()) {
        auto prefs = co_await registry.getAsync<Preferences>();
        co_await prefs->reload();
        co_return;
    }
    registry.registerAsync<Preferences>(QStringLiteral("Preferences"), &Preferences::create);
}

QCoro::Task<> registerServices() {
    auto &registry = ServiceRegistry::instance();
    registry.setAllowReassignment(true);
    co_await registerPreferences();
    registry.registerAsync<AnalyticsService>(QStringLiteral("AnalyticsService"), &AnalyticsService::create);
    registry.registerAsync<PackageInfo>(QStringLiteral("PackageInfo"), &PackageInfo::query);
    registry.registerInstance<ApiClient>(QStringLiteral("ApiClient"), std::make_shared<ApiClient>());
    registry.registerInstance<TunnelService>(QStringLiteral("TunnelService"), std::make_shared<TunnelService>());
    if (g_appSupportPath.isEmpty()) {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!path.isEmpty() && QDir().mkpath(path)) g_appSupportPath = path;
    }
    createLogger();
    registry.registerDependent<SecureStorage, Preferences>(QStringLiteral("SecureStorage"), &createSecureStorage);
    co_await registry.allReady();
}

namespace {
// A start-up that cannot go on: logged, reported as "error_app_init" and
// shown in the window with a way out.
void reportStartupFailure(const QString &reason) {
    logMessage(QStringLiteral("Start-up failed: ") + reason);
    if (auto analytics = ServiceRegistry::instance().get<AnalyticsService>())
        analytics->logEvent(QStringLiteral("error_app_init"), {{QStringLiteral("reason"), reason}});
    showStartupFailure(reason);
}
} // namespace

QCoro::Task<> runStartup() {
    auto &registry = ServiceRegistry::instance();
    try {
        // Steps 1 and 2 (binding, orientation, overlay style) have no desktop counterpart.
        {
            auto services = registerServices();
            auto clipboard = readClipboardLaunchParameters();
            auto window = WindowManager::instance().ensureInitialized();
            co_await awaitAll(std::move(services), std::move(clipboard), std::move(window));
        }
        logMessage(QStringLiteral("Service set up"));

        applyClipboardSource();
#ifdef VESK_AUTOMATION
        // Lets whole-process tests see how a failed start-up ends.
        if (qEnvironmentVariable("VESK_TEST_FAIL_STARTUP") == QLatin1String("app_context"))
            throw std::runtime_error("simulated identity failure");
#endif
        co_await initAppContext();
        logMessage(QStringLiteral("App context init"));

        auto tunnel = registry.get<TunnelService>();
        co_await loadTunnelCore(*tunnel);
        co_await refreshTunnelState(*tunnel, tunnel->tunneled(), true);
        logMessage(QStringLiteral("Tunnel Init"));

        detach([]() -> QCoro::Task<> {
            co_await initLocalNotifications();
            co_await handleNotificationLaunch();
        }());
    } catch (const std::exception &e) {
        reportStartupFailure(QString::fromUtf8(e.what()));
        co_return;
    }

    try {
        TrayMenu::instance().setUp();
        co_await WindowManager::instance().setFixedBounds();
        WindowManager::instance().setSizeLimits();
        WindowManager::instance().show();
    } catch (const std::exception &e) {
        logMessage(QStringLiteral("Window set-up failed: ") + QString::fromUtf8(e.what()));
    }
    logMessage(QStringLiteral("Window set up"));

    try {
        AppRoot::instance()->run(WindowManager::instance().view());
#ifdef VESK_AUTOMATION
        Automation::startFromEnvironment();
#endif
    } catch (const std::exception &e) {
        reportStartupFailure(QString::fromUtf8(e.what()));
    }
}

void showStartupFailure(const QString &reason) {
    // The root view does not run after a failed start-up; the window still
    // says what happened and offers a way out, since the tray may not exist yet.
    auto &wm = WindowManager::instance();
    QQuickView *view = wm.view();
    if (!view) return;
    // The tray is not set up after a failed start-up, so the window's own
    // close button and the Quit button end the process.
    qApp->setQuitOnLastWindowClosed(true);
    view->engine()->rootContext()->setContextProperty(QStringLiteral("startupFailureReason"), reason);
    view->engine()->rootContext()->setContextProperty(QStringLiteral("shell"), Shell::instance());
    view->setSource(QUrl(QStringLiteral("qrc:/qml/StartupFailure.qml")));
    wm.setSizeLimits();
    wm.show();
#ifdef VESK_AUTOMATION
    Automation::startFromEnvironment();
#endif
}

void appMain() {
    detach(runStartup());
}

} // namespace vesk
