/*
 * Receives links, holds them back until start-up has finished, and turns them into router and
 * navigator calls. The launching link is kept aside for finishStartupNavigation(), which routes it
 * and then completes the initialised signal; that releases drain(), which works through the queued
 * links one at a time. Both paths meet in routeDeepLink(), which goes to the planned page before
 * it requests the pushes.
 */
#include "app/shell/deeplinks.h"

#include "app/content/menus.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/shell/approuter.h"
#include "app/shell/deeplinkplan.h"
#include "app/shell/initialisedsignal.h"
#include "app/shell/routetable.h"
#include "app/ui/navigator.h"
#include "platform/linksource.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace vesk {

namespace {
const QStringList kContactPushes{QStringLiteral("liveChat"), QStringLiteral("telegram"), QStringLiteral("telegramGroup"),
                                 QStringLiteral("website"),  QStringLiteral("featureRequest"), QStringLiteral("bugReport")};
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
    // A running drain() picks up whatever is appended, so a second one is not started and arrival
    // order holds.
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
        // Cleared on failure too, or enqueue() would never start another drain.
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
    // Still on the start screen means the routing above went nowhere, so home is shown. This comes
    // before complete(), which lets queued links navigate.
    if (m_router.currentPath() == QLatin1String("/init")) m_router.go(QStringLiteral("/"), initialisedMark());
    m_initialised.complete();
}

QCoro::Task<> DeepLinks::routeDeepLink(QString text, bool initialized) {
    QPointer<AppRouter> router = &m_router;
    if (!router->isMounted()) co_return;
    if (text.size() > kMaxLinkLength) co_return;

    const DeepLinkPlan plan = planDeepLink(text, m_context.version().value_or(QString()), initialized);
    std::optional<QCoro::Task<>> baseStep;
    if (plan.path) {
        const QVariant extra = initialized ? QVariant(initialisedMark()) : QVariant();
        // When the planned page is already the current path and there is something to pop, the
        // router goes home first and to the target 50 ms later.
        if (router->currentPath() == *plan.path && router->canPop()) {
            router->goNamed(QStringLiteral("home"), {}, extra);
            // Router and target are parameters, not captures: parameters are copied into the
            // coroutine frame, while captures would vanish with this temporary lambda before the
            // sleep is over.
            baseStep = [](QPointer<AppRouter> r, QString t) -> QCoro::Task<> {
                co_await QCoro::sleepFor(std::chrono::milliseconds(50));
                if (r) r->go(t);
            }(router, plan.target);
        } else {
            router->go(plan.target, extra);
        }
    }
    // The delayed step must finish before the pushes are requested, or its go() would come after
    // them. The router may be gone by then, hence the check in the loop.
    if (baseStep) co_await std::move(*baseStep);
    for (const DeepLinkPush &push : plan.pushes) {
        if (!router) co_return;
        QString route = push.route;
        OpenRouteOptions options;
        if (!push.params.isEmpty()) options.query = push.params;
        options.origin = UrlOrigin::Outside;
        if (kContactPushes.contains(push.route)) {
            MenuItem item{{QStringLiteral("route"), push.route}};
            const QString configured = m_menus.normaliseMenuItem(item).value(QStringLiteral("route")).toString();
            // A contact name the menus map to a different route is replaced by that route, and the
            // origin changes with it because the value no longer comes from the link. An empty or
            // unchanged result keeps the link's own route and Outside.
            if (!configured.isEmpty() && configured != push.route) {
                route = configured;
                options.origin = UrlOrigin::Config; // the configuration's own contact link
            }
        }
        m_navigator.startOpenRoute(route, options);
    }
}

} // namespace vesk
