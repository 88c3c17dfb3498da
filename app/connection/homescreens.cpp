// Puts the home and node screens in place of their placeholders, gives the
// views their state types, and wires network repair to the menu's action.
#include "app/backend/hostrecheck.h"
#include "app/connection/connectring.h"
#include "app/connection/homeautomation.h"
#include "app/connection/homestate.h"
#include "app/connection/networkrepair.h"
#include "app/connection/nodecontroller.h"
#include "app/connection/nodelistscreen.h"
#include "app/connection/nodeselectionpanel.h"
#include "app/tunnel/tunnelservice.h"
#include "app/shell/approot.h"
#include "app/shell/approuter.h"
#include "app/shell/navdeps.h"
#include "app/foundation/serviceregistry.h"
#ifdef VESK_AUTOMATION
#include "app/shell/automation.h"
#include <QJsonObject>
#endif

#include <QCoreApplication>
#include <QtQml>

namespace vesk {

#ifdef VESK_AUTOMATION
// Registers the commands once per process; later calls return at the flag. Each handler looks up
// its target when it is asked, so registration may come before the home page or the services
// exist, and the answer is then "present": false.
void registerHomeAutomationOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    auto &a = Automation::instance();
    a.registerCommand("home", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        HomeState *h = HomeState::current();
        if (!h) co_return QJsonObject{{"present", false}};
        co_return QJsonObject{{"present", true},
                              {"statusKey", h->statusKey()},
                              {"requestBusy", h->requestBusy()},
                              {"cancelRequested", h->cancelRequested()},
                              {"dashCount", h->dashCount()},
                              {"spinning", h->spinning()},
                              {"ringOpacity", h->ringOpacity()}};
    });
    a.registerCommand("tunnel", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        auto t = ServiceRegistry::instance().get<TunnelService>();
        if (!t) co_return QJsonObject{{"present", false}};
        // JSON numbers are doubles, hence the cast; integers up to 2^53 stay exact.
        co_return QJsonObject{{"present", true}, {"tunneled", t->tunneled()}, {"connectionState", double(t->connectionState())}};
    });
    a.registerCommand("nodeSelection", [](const QJsonObject &) -> QCoro::Task<QJsonValue> {
        NodeController *nodes = AppRoot::instance()->nodes();
        if (!nodes) co_return QJsonObject{{"present", false}};
        // The regions are reported even without a selection, which lets a test tell "nothing
        // chosen" from a missing controller, where that key is absent.
        if (!nodes->selection()) co_return QJsonObject{{"present", false}, {"regions", QJsonValue::fromVariant(nodes->regions())}};
        const NodeChoice &c = *nodes->selection();
        co_return QJsonObject{{"present", true},
                              {"type", c.type},
                              {"region", c.region},
                              {"node", c.selected ? c.selected->id.value_or(QString()) : QString()},
                              {"regions", QJsonValue::fromVariant(nodes->regions())}};
    });
}
#else
void registerHomeAutomationOnce() {}
#endif

namespace {

// The page names are the routes that other code opens, such as "nodes" from
// HomeState::showNoLocationRoute, so a rename has to happen on both sides.
void registerHomeScreens() {
    AppRouter::registerPage(QStringLiteral("home"), QStringLiteral("qrc:/qml/HomeScreen.qml"));
    AppRouter::registerPage(QStringLiteral("nodes"), QStringLiteral("qrc:/qml/NodeListScreen.qml"));
    qmlRegisterType<HomeState>("Vesk.Home", 1, 0, "HomeState");
    // QML knows this class as ConnectRingPainter, not by its C++ name.
    qmlRegisterType<ConnectRing>("Vesk.Home", 1, 0, "ConnectRingPainter");
    qmlRegisterType<NodeListState>("Vesk.Home", 1, 0, "NodeListState");
    qmlRegisterType<NodeSelectionPanelState>("Vesk.Home", 1, 0, "NodeSelectionPanelState");
    // The menu goes through confirmRepairNetwork, while the host recheck below awaits
    // repairNetwork directly, with an environment built at each call and the router argument
    // ignored.
    NavDeps::instance().confirmRepairNetwork = [] { confirmRepairNetwork(true); };
    hostRecheckHooks().repairNetwork = [](AppRouter *) -> QCoro::Task<> { co_await repairNetwork(defaultRepairEnvironment()); };
}

// Qt runs this from the QCoreApplication constructor, so the types and pages are registered before
// main can load any QML. No other code has to call it.
Q_COREAPP_STARTUP_FUNCTION(registerHomeScreens)

} // namespace

} // namespace vesk
