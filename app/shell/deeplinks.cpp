#include "app/shell/deeplinks.h"

#include "app/content/menus.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/versionrules.h"
#include "app/shell/approuter.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/routetable.h"
#include "app/ui/navigator.h"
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

DeepLinks::DeepLinks(LinkSource &links, AppRouter &router, Navigator &navigator, InitialisedSignal &initialised,
                     const Menus &menus, AppContext &context, const ErrorReporter &errors, QObject *parent)
    : QObject(parent), m_links(links), m_router(router), m_navigator(navigator), m_initialised(initialised), m_menus(menus),
      m_context(context), m_tasks(errors) {}

void DeepLinks::startDeepLinkListener() {
    if (m_listening) return;
    m_listening = true;
    connect(&m_links, &LinkSource::linkReceived, this, &DeepLinks::enqueue);
    QStringList kept = m_links.attach();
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
    if (!m_draining) m_tasks.start(drain());
}

QCoro::Task<> DeepLinks::drain() {
    m_draining = true;
    QPointer<DeepLinks> self = this;
    try {
        VESK_AWAIT(m_initialised.wait());
        while (self && !m_queue.isEmpty()) {
            const QString link = m_queue.takeFirst();
            VESK_AWAIT(routeDeepLink(link, false));
        }
    } catch (const std::exception &) {
        if (self) m_draining = false;
        throw;
    }
    if (self) m_draining = false;
}

QCoro::Task<> DeepLinks::finishStartupNavigation() {
    try {
        VESK_AWAIT(routeDeepLink(m_defaultTarget, true));
    } catch (const std::exception &e) {
        // Start-up ends in any case; the guard must never keep the user on the start screen.
        logMessage(QStringLiteral("Launching link not followed: ") + QString::fromUtf8(e.what()));
    }
    if (m_router.currentPath() == QLatin1String("/init")) m_router.go(QStringLiteral("/"), initialisedMark());
    m_initialised.complete();
}

QCoro::Task<> DeepLinks::routeDeepLink(QString text, bool initialized) {
    QPointer<AppRouter> router = &m_router;
    if (!router->isMounted()) co_return;
    if (text.size() > kMaxLinkLength) co_return;

    QUrl link = parseLink(text);
    QUrlQuery query(link);
    const QString fallbackText = query.hasQueryItem(QStringLiteral("fallback"))
                                     ? query.queryItemValue(QStringLiteral("fallback"), QUrl::FullyDecoded)
                                     : QStringLiteral("/");
    const QUrl fallback = parseLink(fallbackText);
    if (fallback.isValid()) {
        const QString version = m_context.version().value_or(QString());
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
            const QString configured = m_menus.normaliseMenuItem(item).value(QStringLiteral("route")).toString();
            if (!configured.isEmpty() && configured != value) {
                route = configured;
                options.origin = UrlOrigin::Config; // the configuration's own contact link
            }
        }
        m_navigator.startOpenRoute(route, options);
    }
}

} // namespace vesk
