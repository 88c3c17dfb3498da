#include "app/ui/urlopener.h"

#include "app/shell/approuter.h"
#include "app/shell/navdeps.h"
#include "app/shell/openroute.h"
#include "platform/urllauncher.h"

#include <QUrl>

namespace vesk {

namespace {
QString prepared(const QString &url, bool raw, UrlOrigin origin) {
    if (raw || origin == UrlOrigin::Outside) return url;
    return navFillTemplate(url);
}

// The address as a URI the desktop may be asked about, or an invalid URL.
QUrl permittedUri(const QString &text, UrlOrigin origin) {
    if (text.isEmpty()) return {};
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid()) return {};
    const QString scheme = url.scheme().toLower();
    // Local files are never handed to an external application.
    if (scheme == QLatin1String("file")) return {};
    if (origin == UrlOrigin::Outside && scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return url;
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

QCoro::Task<bool> canOpenUrl(const QString &urlIn, bool raw, UrlOrigin origin) {
    try {
        const QUrl url = permittedUri(prepared(urlIn, raw, origin), origin);
        if (!url.isValid() || url.isEmpty()) co_return false;
        co_return co_await UrlLauncher::instance().canLaunch(url);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> launchAndLog(const QString &urlIn, const OpenUrlOptions &options) {
    try {
        const QString text = prepared(urlIn, options.raw, options.origin);
        const QUrl url = permittedUri(text, options.origin);
        if (!url.isValid() || url.isEmpty()) co_return false;
        const QString event = options.type.value_or(QStringLiteral("launch_url"));
        if (!event.isEmpty()) {
            QVariantMap params{{QStringLiteral("url"), urlForAnalytics(text)}};
            for (auto it = options.params.cbegin(); it != options.params.cend(); ++it) params.insert(it.key(), it.value());
            NavDeps::instance().logEvent(event, params);
        }
        co_return co_await UrlLauncher::instance().launch(url);
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> openUrl(const QString &urlIn, OpenUrlOptions options) {
    try {
        const QString text = prepared(urlIn, options.raw, options.origin);
        if (co_await canOpenUrl(text, true, options.origin)) {
            OpenUrlOptions launch = options;
            launch.raw = true;
            co_await launchAndLog(text, launch);
            co_return;
        }
        if (text.isEmpty()) co_return;
        QString route = text;
        if (route.startsWith(QLatin1Char('#'))) route.remove(0, 1);
        AppRouter *router = options.context ? options.context : AppRouter::root();
        OpenRouteOptions ro;
        ro.fallbackToLink = false;
        ro.origin = options.origin;
        co_await openRoute(route, router, ro);
    } catch (...) {
    }
}

} // namespace vesk
