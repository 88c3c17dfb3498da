/*
 * Adds the three referral pages to the route table, each pairing a QML page with a factory that
 * builds its state object under the given parent.
 */
#include "app/store/referralroutes.h"

#include "app/store/devicereferstate.h"
#include "app/store/pointshistorystate.h"
#include "app/store/referralstate.h"
#include "app/ui/screenroutes.h"

namespace vesk {

void registerReferralRoutes(ScreenRoutes &routes, ReferralScreenDeps deps) {
    // Each factory captures its own copy of deps, but that copy holds references, so the services
    // must outlive the registered routes.
    routes.add({QStringLiteral("share"), QStringLiteral("qrc:/Vesk/ReferralPage.qml"), {},
                [deps](const QVariantMap &, QObject *parent) -> QObject * { return new ReferralState(deps, parent); }});
    routes.add({QStringLiteral("shareHistory"), QStringLiteral("qrc:/Vesk/PointsHistoryPage.qml"), {},
                [deps](const QVariantMap &, QObject *parent) -> QObject * { return new PointsHistoryState(deps, parent); }});
    routes.add({QStringLiteral("refer"), QStringLiteral("qrc:/Vesk/DeviceReferPage.qml"), {},
                [deps](const QVariantMap &, QObject *parent) -> QObject * { return new DeviceReferState(deps, parent); }});
}

} // namespace vesk
