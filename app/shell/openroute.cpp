/*
 * Turns a route name into a page navigation, a dialog, an account action or, as a last resort, an
 * opened link. openRoute first maps alternative spellings to one name, then tries home, the
 * router's page names and the special names in that order, ending at the first match. Dialog and
 * link branches suspend until their task completes, so the router's state is checked again
 * afterwards where it is needed.
 */
#include "app/shell/openroute.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/connection/networkrepair.h"
#include "app/content/backupdomain.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/shell/approuter.h"
#include "app/shell/routetable.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"
#include "app/ui/urlopener.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace vesk {

namespace {
struct Alias {
    QStringList spellings;
    QString route;
    QVariantMap query;
};

// Spellings are compared exactly, case included. "store-vip" becomes the route "store" with
// type=vip, whereas "Store-Vip" matches nothing here and passes on unchanged.
const std::vector<Alias> &aliases() {
    static const std::vector<Alias> table{
        {{QStringLiteral("nodesRegular"), QStringLiteral("nodesregular"), QStringLiteral("nodes-regular")},
         QStringLiteral("nodes"), {{QStringLiteral("type"), QStringLiteral("regular")}}},
        {{QStringLiteral("nodesVip"), QStringLiteral("nodesvip"), QStringLiteral("nodes-vip")},
         QStringLiteral("nodes"), {{QStringLiteral("type"), QStringLiteral("vip")}}},
        {{QStringLiteral("storeVip"), QStringLiteral("storevip"), QStringLiteral("store-vip")},
         QStringLiteral("store"), {{QStringLiteral("type"), QStringLiteral("vip")}}},
        {{QStringLiteral("sharehistory"), QStringLiteral("share-history")}, QStringLiteral("shareHistory"), {}},
        {{QStringLiteral("topsites"), QStringLiteral("top-sites")}, QStringLiteral("topSites"), {}},
    };
    return table;
}

} // namespace

bool RouteOpener::mounted() const { return m_deps.router.isMounted(); }

QCoro::Task<bool> RouteOpener::whenMounted(std::chrono::milliseconds bound) const {
    AppRouter *router = &m_deps.router;
    if (router->isMounted()) co_return true;
    // Waits for the next mountedChanged or until the bound runs out. A timeout yields no value,
    // which is reported as false.
    QCoro::Task<std::optional<bool>> mounted = qCoro(router, &AppRouter::mountedChanged, bound);
    const std::optional<bool> now = co_await std::move(mounted);
    co_return now.value_or(false);
}

bool RouteOpener::pop() { return m_deps.router.pop(); }

QString RouteOpener::currentName() const { return m_deps.router.currentName(); }

const QStringList &RouteOpener::pageRouteNames() const { return m_deps.router.table().childNames(); }

// Starts the route without waiting for it; m_tasks holds the running coroutine.
void RouteOpener::startOpenRoute(QString route, OpenRouteOptions options) { m_tasks.start(openRoute(route, std::move(options))); }

QCoro::Task<> RouteOpener::openRoute(QString routeIn, OpenRouteOptions options) {
    RouteOpenerDeps deps = m_deps;
    AppRouter *context = &deps.router;
    // Without a mounted router the request is dropped, not queued; whenMounted() is there for
    // callers that must wait.
    if (!context->isMounted()) co_return;
    QString route = routeIn;
    for (const Alias &a : aliases()) {
        if (a.spellings.contains(route)) {
            route = a.route;
            // The caller's query wins outright and is not merged: "nodesVip" opened with a query
            // of its own doesn't gain type=vip.
            if (!options.query && !a.query.isEmpty()) options.query = a.query;
            break;
        }
    }
    const QVariantMap query = options.query.value_or(QVariantMap());

    if (route == QLatin1String("home")) {
        context->goNamed(QStringLiteral("home"), query);
        co_return;
    }
    if (pageRouteNames().contains(route)) {
        const QVariant extra = options.extra ? QVariant(*options.extra) : QVariant();
        // go takes precedence when both go and replace are set; with neither, the page is pushed
        // on top.
        if (options.go) context->goNamed(route, query, extra);
        else if (options.replace) context->replaceNamed(route, query, extra);
        else context->pushNamed(route, query, extra);
        co_return;
    }
    if (route == QLatin1String("logout")) {
        // A link from outside may open screens, never end the session by
        // itself: the signed-in user is asked first.
        if (options.origin == UrlOrigin::Outside && deps.account.isSignedIn()) {
            // The router may be destroyed while the dialog is open, so it is tracked and tested
            // before going on.
            QPointer<AppRouter> guard(context);
            VESK_AWAIT_AS(const QVariant answer, deps.dialogs.show(buildLinkSignOutDialog(deps.l10n)));
            // Only a boolean true signs out. Any other result, such as an invalid QVariant, counts
            // as a refusal.
            if (!guard || answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
        }
        // Runs in m_tasks, so the pop below doesn't wait for the sign-out to finish.
        m_tasks.start(deps.account.signOut());
        if (options.replace && context->isMounted() && context->canPop()) context->pop();
        co_return;
    }
    if (route == QLatin1String("repairNetwork")) {
        VESK_AWAIT_AS(const QVariant result, deps.dialogs.show(buildRepairNetworkDialog(deps.l10n)));
        // The repair service is told of a refusal as well, as false.
        deps.repair.confirmRepairNetwork(result.typeId() == QMetaType::Bool && result.toBool());
        co_return;
    }
    if (route == QLatin1String("notice")) {
        // A missing configuration key becomes an empty text for the dialog.
        const QString home = deps.config.value(QStringLiteral("home_popup")).value_or(QString());
        const QString shop = deps.config.value(QStringLiteral("shop_popup")).value_or(QString());
        deps.analytics.logEvent(QStringLiteral("show_all_notices"), {});
        VESK_AWAIT(deps.dialogs.show(buildNoticeListDialog(deps.l10n, home, shop)));
        co_return;
    }
    if (route == QLatin1String("backupDomain") || route == QLatin1String("backupdomain") ||
        route == QLatin1String("backup-domain")) {
        VESK_AWAIT(deps.backupDomain.showBackupDomainDialog());
        co_return;
    }
    // The name matched nothing above. It is tried as a URL only if the caller allowed that;
    // otherwise the call ends without effect.
    if (!options.fallbackToLink) co_return;
    OpenUrlOptions uo;
    uo.type = QStringLiteral("launch_url_route");
    uo.origin = options.origin;
    VESK_AWAIT(deps.urls.openUrl(route, uo));
    // With replace set, the page that led to the link is closed once openUrl is done, unless it is
    // the last one.
    if (options.replace && context->isMounted() && context->canPop()) context->pop();
}

} // namespace vesk
