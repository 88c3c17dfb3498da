#include "app/shell/openroute.h"

#include "app/ui/dialogbuilders.h"
#include "app/ui/dialogservice.h"
#include "app/ui/urlopener.h"
#include "app/shell/approuter.h"
#include "app/foundation/detach.h"
#include "app/shell/navdeps.h"
#include "app/shell/routetable.h"

#include <QPointer>

namespace vesk {

namespace {
struct Alias {
    QStringList spellings;
    QString route;
    QVariantMap query;
};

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

bool alive(const QPointer<AppRouter> &r) { return r && r->isMounted(); }
} // namespace

const QStringList &pageRouteNames() { return RouteTable::instance().childNames(); }

QCoro::Task<> openRoute(const QString &routeIn, AppRouter *contextIn, OpenRouteOptions options) {
    QPointer<AppRouter> context = contextIn;
    if (!alive(context)) co_return;
    QString route = routeIn;
    for (const Alias &a : aliases()) {
        if (a.spellings.contains(route)) {
            route = a.route;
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
        if (options.go) context->goNamed(route, query);
        else if (options.replace) context->replaceNamed(route, query);
        else context->pushNamed(route, query);
        co_return;
    }
    if (route == QLatin1String("logout")) {
        NavDeps::instance().signOut();
        if (options.replace && alive(context) && context->canPop()) context->pop();
        co_return;
    }
    if (route == QLatin1String("repairNetwork")) {
        const QVariant result = co_await DialogService::instance().show(buildRepairNetworkDialog());
        if (result.typeId() == QMetaType::Bool && result.toBool()) NavDeps::instance().confirmRepairNetwork();
        co_return;
    }
    if (route == QLatin1String("notice")) {
        const QString home = navConfigValue(QStringLiteral("home_popup")).value_or(QString());
        const QString shop = navConfigValue(QStringLiteral("shop_popup")).value_or(QString());
        NavDeps::instance().logEvent(QStringLiteral("show_all_notices"), {});
        co_await DialogService::instance().show(buildNoticeListDialog(home, shop));
        co_return;
    }
    if (route == QLatin1String("backupDomain") || route == QLatin1String("backupdomain") ||
        route == QLatin1String("backup-domain")) {
        AppDialog d;
        d.contentSource = QStringLiteral("qrc:/qml/BackupDomainPage.qml");
        co_await DialogService::instance().show(d);
        co_return;
    }
    if (!options.fallbackToLink) co_return;
    OpenUrlOptions uo;
    uo.context = context;
    uo.type = QStringLiteral("launch_url_route");
    uo.origin = options.origin;
    co_await openUrl(route, uo);
    if (options.replace && alive(context) && context->canPop()) context->pop();
}

void startOpenRoute(const QString &route, AppRouter *context, OpenRouteOptions options) {
    detach(openRoute(route, context, std::move(options)));
}

} // namespace vesk
