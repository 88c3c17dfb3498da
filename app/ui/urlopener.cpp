#include "app/ui/urlopener.h"

#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/ui/servicehosts.h"
#include "platform/urllauncher.h"

#include <QUrl>

namespace vesk {

namespace {
// The address as a URI the desktop may be asked about, or an invalid URL.
QUrl permittedUri(const QString &text, UrlOrigin origin) {
    if (text.isEmpty()) return {};
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    // Only the web and mail leave the application: no local files, no
    // handlers of other schemes that an address could drive.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return url.host().isEmpty() ? QUrl() : url;
    if (scheme == QLatin1String("mailto") && origin != UrlOrigin::Outside) return url;
    return {};
}

// The identity values that only the service's own hosts may receive; kept
// as written elsewhere.
const QVariantMap &keptSecrets() {
    static const QVariantMap kept{{QStringLiteral("token"), QStringLiteral("{{token}}")},
                                  {QStringLiteral("uid"), QStringLiteral("{{uid}}")},
                                  {QStringLiteral("name"), QStringLiteral("{{name}}")}};
    return kept;
}
} // namespace

QString urlForAnalytics(const QString &text) {
    const QUrl url(text);
    QString out = url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded);
    const int port = url.port();
    if (port > 0 && port != 443 && port != 80) out += QLatin1Char(':') + QString::number(port);
    out += url.path(QUrl::FullyEncoded);
    return out;
}

UrlOpener::UrlOpener(UrlLauncher &launcher, AnalyticsService &analytics, AppContext &context, Navigator &navigator,
                     const ServiceHosts &serviceHosts, const ErrorReporter &errors)
    : m_launcher(launcher), m_analytics(analytics), m_context(context), m_navigator(navigator), m_serviceHosts(serviceHosts),
      m_tasks(errors) {}

QString UrlOpener::prepared(const QString &url, bool raw, UrlOrigin origin) {
    if (raw || origin == UrlOrigin::Outside) return url;
    // The host is known once the other values (the official web site among
    // them) are in; the user's values follow only on the service's hosts.
    const QString general = m_context.fillTemplate(url, keptSecrets());
    if (!m_serviceHosts.isServiceAddress(QUrl(general, QUrl::TolerantMode))) return general;
    return m_context.fillTemplate(general);
}

QCoro::Task<bool> UrlOpener::canOpenUrl(QString urlIn, bool raw, UrlOrigin origin) {
    const QUrl url = permittedUri(prepared(urlIn, raw, origin), origin);
    if (!url.isValid() || url.isEmpty()) co_return false;
    VESK_AWAIT_AS(const bool can, m_launcher.canLaunch(url));
    co_return can;
}

QCoro::Task<bool> UrlOpener::launchAndLog(QString urlIn, OpenUrlOptions options) {
    const QString text = prepared(urlIn, options.raw, options.origin);
    const QUrl url = permittedUri(text, options.origin);
    if (!url.isValid() || url.isEmpty()) co_return false;
    const QString event = options.type.value_or(QStringLiteral("launch_url"));
    if (!event.isEmpty()) {
        QVariantMap params{{QStringLiteral("url"), urlForAnalytics(text)}};
        for (auto it = options.params.cbegin(); it != options.params.cend(); ++it) params.insert(it.key(), it.value());
        m_analytics.logEvent(event, params);
    }
    VESK_AWAIT_AS(const bool launched, m_launcher.launch(url));
    co_return launched;
}

QCoro::Task<> UrlOpener::openUrl(QString urlIn, OpenUrlOptions options) {
    const QString text = prepared(urlIn, options.raw, options.origin);
    VESK_AWAIT_AS(const bool external, canOpenUrl(text, true, options.origin));
    if (external) {
        OpenUrlOptions launch = options;
        launch.raw = true;
        VESK_AWAIT(launchAndLog(text, launch));
        co_return;
    }
    if (text.isEmpty()) co_return;
    QString route = text;
    if (route.startsWith(QLatin1Char('#'))) route.remove(0, 1);
    OpenRouteOptions ro;
    ro.fallbackToLink = false;
    ro.origin = options.origin;
    VESK_AWAIT(m_navigator.openRoute(route, ro));
}

void UrlOpener::startLaunchAndLog(QString url, OpenUrlOptions options) { m_tasks.start(launchAndLog(url, options)); }

void UrlOpener::startOpenUrl(QString url, OpenUrlOptions options) { m_tasks.start(openUrl(url, options)); }

} // namespace vesk
