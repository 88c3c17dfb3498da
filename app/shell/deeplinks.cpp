#include "app/shell/deeplinks.h"

#include "app/ui/urlopener.h"
#include "app/shell/approuter.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/shell/initialisedsignal.h"
#include "app/foundation/logsink.h"
#include "app/content/menus.h"
#include "app/shell/navdeps.h"
#include "app/shell/openroute.h"
#include "app/shell/routetable.h"
#include "app/foundation/versionrules.h"
#include "platform/linksource.h"

#include <QCoro/QCoroTimer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>

namespace vesk {

namespace {
const QStringList kContactPushes{QStringLiteral("liveChat"), QStringLiteral("telegram"), QStringLiteral("telegramGroup"),
                                 QStringLiteral("website"),  QStringLiteral("featureRequest"), QStringLiteral("bugReport")};

QUrl parseLink(const QString &text) { return QUrl(text, QUrl::TolerantMode); }
} // namespace

DeepLinks &DeepLinks::instance() {
    static DeepLinks *links = new DeepLinks();
    return *links;
}

void DeepLinks::resetForTest() {
    m_router = nullptr;
    m_defaultTarget = QStringLiteral("/");
    m_queue.clear();
    m_listening = false;
    m_draining = false;
    disconnect(&LinkSource::instance(), nullptr, this, nullptr);
}

void DeepLinks::startDeepLinkListener(AppRouter *router) {
    m_router = router;
    if (m_listening) return;
    m_listening = true;
    connect(&LinkSource::instance(), &LinkSource::linkReceived, this, &DeepLinks::enqueue);
    QStringList kept = LinkSource::instance().attach();
    // The first link kept before anyone listened is the one that launched us.
    if (!kept.isEmpty()) {
        const QString launching = kept.takeFirst();
        if (launching.size() <= kMaxLinkLength) m_defaultTarget = launching;
        else logMessage(QStringLiteral("Launching link ignored: too long"));
    }
    for (const QString &l : std::as_const(kept)) enqueue(l);
}

void DeepLinks::enqueue(const QString &link) {
    if (link.size() > kMaxLinkLength) {
        logMessage(QStringLiteral("Link ignored: too long"));
        return;
    }
    m_queue << link;
    if (!m_draining) detach(drain());
}

QCoro::Task<> DeepLinks::drain() {
    m_draining = true;
    QPointer<DeepLinks> self = this;
    try {
        co_await InitialisedSignal::instance().wait();
        while (self && !m_queue.isEmpty()) {
            const QString link = m_queue.takeFirst();
            co_await routeDeepLink(link, false);
        }
    } catch (...) {
        if (self) m_draining = false;
        throw;
    }
    if (self) m_draining = false;
}

QCoro::Task<> DeepLinks::finishStartupNavigation() {
    try {
        co_await routeDeepLink(m_defaultTarget, true);
    } catch (...) {
        // Start-up ends in any case; the guard must never keep the user on the start screen.
    }
    if (m_router && m_router->currentPath() == QLatin1String("/init")) m_router->go(QStringLiteral("/"), initialisedMark());
    InitialisedSignal::instance().complete();
}

QCoro::Task<> DeepLinks::routeDeepLink(QString text, bool initialized) {
    QPointer<AppRouter> router = m_router;
    if (!router || !router->isMounted()) co_return;
    if (text.size() > kMaxLinkLength) co_return;

    QUrl link = parseLink(text);
    QUrlQuery query(link);
    const QString fallbackText = query.hasQueryItem(QStringLiteral("fallback"))
                                     ? query.queryItemValue(QStringLiteral("fallback"), QUrl::FullyDecoded)
                                     : QStringLiteral("/");
    const QUrl fallback = parseLink(fallbackText);
    if (fallback.isValid()) {
        const QString version = NavDeps::instance().appVersion();
        const bool tooNew = query.hasQueryItem(QStringLiteral("min_version")) &&
                            isVersionGreater(query.queryItemValue(QStringLiteral("min_version"), QUrl::FullyDecoded), version);
        const bool tooOld = query.hasQueryItem(QStringLiteral("max_version")) &&
                            isVersionGreater(version, query.queryItemValue(QStringLiteral("max_version"), QUrl::FullyDecoded));
        if (tooNew || tooOld) {
            link = fallback;
            query = QUrlQuery(link);
        }
    }

    QStringList segments = link.path(QUrl::FullyEncoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!segments.isEmpty() && (segments.first() == QLatin1String("open") || segments.first() == QLatin1String("launch") ||
                                segments.first() == QLatin1String("launchapp")))
        segments.removeFirst();
    const QString path = QLatin1Char('/') + segments.join(QLatin1Char('/'));

    std::optional<QCoro::Task<>> baseStep;
    if (!(path == QLatin1String("/push") && !initialized)) {
        const QString navPath = path == QLatin1String("/push") ? QStringLiteral("/") : path;
        QString target = navPath;
        if (link.hasQuery()) target += QLatin1Char('?') + link.query(QUrl::FullyEncoded);
        if (link.hasFragment()) target += QLatin1Char('#') + link.fragment(QUrl::FullyEncoded);
        const QVariant extra = initialized ? QVariant(initialisedMark()) : QVariant();
        if (router->currentPath() == navPath && router->canPop()) {
            router->goNamed(QStringLiteral("home"), {}, extra);
            baseStep = [](QPointer<AppRouter> r, QString t) -> QCoro::Task<> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                if (r) r->go(t);
            }(router, target);
        } else {
            router->go(target, extra);
        }
    }

    const QStringList pushes = query.allQueryItemValues(QStringLiteral("push"), QUrl::FullyDecoded);
    if (pushes.isEmpty() || pushes.first().isEmpty()) {
        if (baseStep) co_await std::move(*baseStep);
        co_return;
    }
    if (baseStep) co_await std::move(*baseStep);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    for (const QString &value : pushes) {
        if (!router) co_return;
        QVariantMap params;
        const QString prefix = value + QLatin1Char('-');
        for (const auto &item : items)
            if (item.first.startsWith(prefix)) params.insert(item.first.mid(prefix.size()), item.second);
        QString route = value;
        OpenRouteOptions options;
        if (!params.isEmpty()) options.query = params;
        options.origin = UrlOrigin::Outside;
        if (kContactPushes.contains(value)) {
            MenuItem item{{QStringLiteral("route"), value}};
            const QString configured = normaliseMenuItem(item).value(QStringLiteral("route")).toString();
            if (!configured.isEmpty() && configured != value) {
                route = configured;
                options.origin = UrlOrigin::Config; // the configuration's own contact link
            }
        }
        startOpenRoute(route, router, options);
    }
}

} // namespace vesk
