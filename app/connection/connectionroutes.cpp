/*
 * Registers the home and node list pages, each with its QML address and a factory for the state
 * object behind it. The factories run later, when a page is built, and work from captured copies
 * of the arguments.
 */
#include "app/connection/connectionroutes.h"

#include "app/connection/homestate.h"
#include "app/connection/nodelistscreen.h"
#include "app/connection/nodeselectionpanel.h"
#include "app/ui/screenroutes.h"

namespace vesk {

// The match is exact: "vip" gives 2, while "VIP" or no type gives 0.
int nodeListInitialTab(const std::optional<QString> &type) {
    if (type == QStringLiteral("regular")) return 1;
    if (type == QStringLiteral("vip")) return 2;
    return 0;
}

// Copying deps copies references only, so the services behind them must outlive the routes.
void registerConnectionRoutes(ScreenRoutes &routes, ConnectionScreenDeps deps, std::function<HomeEnvironment()> homeEnvironment) {
    routes.add({QStringLiteral("home"), QStringLiteral("qrc:/Vesk/HomeScreen.qml"), {},
                [deps, homeEnvironment](const QVariantMap &, QObject *parent) -> QObject * {
                    // The environment is built anew for each home page.
                    auto *home = new HomeState(homeEnvironment(), parent);
                    home->setSelectionPanel(new NodeSelectionPanelState(deps, home));
                    return home;
                }});
    routes.add({QStringLiteral("nodes"), QStringLiteral("qrc:/Vesk/NodeListScreen.qml"),
                [](const RouteParams &p) {
                    const auto type = p.text(QStringLiteral("type"));
                    return QVariantMap{{QStringLiteral("type"), optionalValue(type)},
                                       {QStringLiteral("initialTab"), nodeListInitialTab(type)}};
                },
                [deps](const QVariantMap &args, QObject *parent) -> QObject * {
                    auto *state = new NodeListState(deps, parent);
                    // Arguments are set before the state is handed out, so the page never gets it
                    // without them.
                    state->setArgs(args);
                    return state;
                }});
}

} // namespace vesk
