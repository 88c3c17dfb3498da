#pragma once
#include "app/store/storescreendeps.h"
#include "app/ui/routeparams.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

class ScreenRoutes;

struct PlanRouteArgs {
    std::optional<QString> type;
    bool vip = false;
    bool showIAP = false;
    std::optional<QString> id;
    std::optional<QString> pid;
    std::optional<qint64> devices;
    QVariantMap toMap() const;
};

struct PendingPayment {
    QString orderId;
    QString payUrl;
    bool qrCode = false;
    QString method;
    qint64 amount = 0;
    std::optional<qint64> expire;
    qint64 deadline = 0; // epoch milliseconds
    QVariantMap toMap() const;
};

struct PaymentStatusArgs {
    QString status;
    std::optional<QString> link;
    std::optional<bool> success;
    // The link is the configured inquiry link the pending page handed over,
    // not one a link from outside named.
    bool linkFromApp = false;
    QVariantMap toMap() const;
};

// appStoreMode: whether the build sells through the platform store (the
// default of "showIAP").
PlanRouteArgs parsePlanRouteArgs(const RouteParams &p, bool appStoreMode);
PendingPayment parsePendingPayment(const RouteParams &p, const QDateTime &now = QDateTime::currentDateTimeUtc());
PaymentStatusArgs parsePaymentStatusArgs(const RouteParams &p);

// The arguments of the pending payment page: the order id alone.
QVariantMap pendingPaymentRouteArgs(const RouteParams &p);

// The store, payment and redeem pages, and the referral pages still to come.
void registerStoreRoutes(ScreenRoutes &routes, bool appStoreMode, StoreScreenDeps deps);

} // namespace vesk
