#pragma once
#include "app/foundation/taskscope.h"
#include "app/ui/navigator.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

class AnalyticsService;
class AppContext;
class ServiceHosts;
class UrlLauncher;

struct OpenUrlOptions {
    bool raw = false;
    QVariantMap params;
    std::optional<QString> type; // analytics event, "launch_url" when absent
    UrlOrigin origin = UrlOrigin::App;
};

// The "url" analytics value: scheme, "://", host, a port other than 443,
// 80 or 0, and the path; never the query or fragment.
QString urlForAnalytics(const QString &url);

// Opens addresses: externally through the desktop when it can (http, https
// and mailto only), else as a route of the application. The user's token,
// uid and name are filled only into addresses on the service's own hosts.
class UrlOpener {
public:
    UrlOpener(UrlLauncher &launcher, AnalyticsService &analytics, AppContext &context, Navigator &navigator,
              const ServiceHosts &serviceHosts, const ErrorReporter &errors);

    QCoro::Task<bool> canOpenUrl(QString url, bool raw = false, UrlOrigin origin = UrlOrigin::App);
    QCoro::Task<bool> launchAndLog(QString url, OpenUrlOptions options = {});
    QCoro::Task<> openUrl(QString url, OpenUrlOptions options = {});
    // launchAndLog without waiting (taps on links).
    void startLaunchAndLog(QString url, OpenUrlOptions options = {});
    void startOpenUrl(QString url, OpenUrlOptions options = {});

private:
    QString prepared(const QString &url, bool raw, UrlOrigin origin);

    UrlLauncher &m_launcher;
    AnalyticsService &m_analytics;
    AppContext &m_context;
    Navigator &m_navigator;
    const ServiceHosts &m_serviceHosts;
    TaskScope m_tasks;
};

} // namespace vesk
