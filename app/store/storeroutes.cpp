/*
 * Registers the store, pending payment and payment status pages, and turns their route parameters
 * into page state in two steps. A parser first reduces the parameters to a plain QVariantMap, then
 * a factory reads the same keys back and builds the state object under the given parent, so a key
 * renamed on one side must be renamed on the other. Optional values cross the map as null or
 * invalid variants, which the factories turn back into empty optionals. The pending payment route
 * carries an order id alone, and its factory looks the payment up in the plans controller.
 */
#include "app/store/storeroutes.h"

#include "app/store/paymentresultstate.h"
#include "app/store/pendingpaymentstate.h"
#include "app/store/redeemstate.h"
#include "app/store/planscontroller.h"
#include "app/store/storestate.h"
#include "app/ui/screenroutes.h"

namespace vesk {

QVariantMap PlanRouteArgs::toMap() const {
    return {{QStringLiteral("type"), optionalValue(type)}, {QStringLiteral("vip"), vip},
            {QStringLiteral("showIAP"), showIAP}, {QStringLiteral("id"), optionalValue(id)},
            {QStringLiteral("pid"), optionalValue(pid)},   {QStringLiteral("devices"), optionalValue(devices)}};
}

// "expire" can be absent while "deadline" holds a time even then, so a reader can tell a given
// expiry from the default one.
QVariantMap PendingPayment::toMap() const {
    return {{QStringLiteral("orderId"), orderId}, {QStringLiteral("payUrl"), payUrl},
            {QStringLiteral("qrCode"), qrCode},   {QStringLiteral("method"), method},
            {QStringLiteral("amount"), amount},   {QStringLiteral("expire"), optionalValue(expire)},
            {QStringLiteral("deadline"), deadline}};
}

QVariantMap PaymentStatusArgs::toMap() const {
    return {{QStringLiteral("status"), status},
            {QStringLiteral("link"), optionalValue(link)},
            {QStringLiteral("success"), optionalValue(success)},
            {QStringLiteral("linkFromApp"), linkFromApp}};
}

PlanRouteArgs parsePlanRouteArgs(const RouteParams &p, bool appStoreMode) {
    PlanRouteArgs a;
    a.type = p.text(QStringLiteral("type"));
    // The match is exact and case-sensitive: "VIP" or a missing type leaves vip false.
    a.vip = a.type && *a.type == QLatin1String("vip");
    // A flag in the route wins over the build's default, an explicit false included.
    a.showIAP = p.flag(QStringLiteral("showIAP")).value_or(appStoreMode);
    a.id = p.text(QStringLiteral("id"));
    a.pid = p.text(QStringLiteral("pid"));
    a.devices = optionalWholeNumber(p.text(QStringLiteral("devices")));
    return a;
}

// Merges two sources, the flat text parameters and an optional "payment" map, and reads the result
// through one RouteParams.
PendingPayment parsePendingPayment(const RouteParams &p, const QDateTime &now) {
    QVariantMap textMap;
    // Absent parameters are left out rather than stored empty, otherwise the merge below would
    // overwrite good entries of the payment map with blanks.
    auto put = [&](const QString &key, const std::optional<QString> &v) {
        if (v) textMap.insert(key, *v);
    };
    put(QStringLiteral("oid"), p.text(QStringLiteral("oid")));
    put(QStringLiteral("method"), p.text(QStringLiteral("method")));
    put(QStringLiteral("amount"), p.text(QStringLiteral("amount")));
    put(QStringLiteral("expire"), p.text(QStringLiteral("expire")));
    auto payurl = p.text(QStringLiteral("payurl"));
    // "url" is a second name for "payurl" and is read only when "payurl" is absent; both end up
    // under "payurl".
    put(QStringLiteral("payurl"), payurl ? payurl : p.text(QStringLiteral("url")));
    put(QStringLiteral("mode"), p.text(QStringLiteral("mode")));

    QVariantMap payment = textMap;
    const QVariant given = p.values.value(QStringLiteral("payment"));
    if (given.typeId() == QMetaType::QVariantMap) {
        payment = given.toMap();
        // Flat parameters win key by key: a map with oid A and amount 500 plus a flat oid B gives
        // oid B and amount 500.
        for (auto it = textMap.cbegin(); it != textMap.cend(); ++it) payment.insert(it.key(), it.value());
    }
    const RouteParams pay{payment, true};

    // The fallback reads "mode" from the flat parameters only, not from the payment map. A caller
    // that passes just a map has to set "qrcode" itself, as the paymentPending factory does.
    const bool qrMode = p.flag(QStringLiteral("qrcode"))
                            .value_or(textMap.value(QStringLiteral("mode")).toString().toLower() == QLatin1String("qrcode"));
    PendingPayment out;
    out.orderId = pay.text(QStringLiteral("oid"), QString());
    out.payUrl = pay.text(QStringLiteral("payurl"), QString());
    // Without an address there is nothing to encode, so QR mode alone is not enough.
    out.qrCode = qrMode && !out.payUrl.isEmpty();
    out.method = pay.text(QStringLiteral("method"), QString()).toLower();
    out.amount = optionalWholeNumber(pay.text(QStringLiteral("amount"), QStringLiteral("0"))).value_or(0);
    out.expire = optionalWholeNumber(pay.text(QStringLiteral("expire")));
    // The deadline falls one minute before the expiry, which counts in minutes: 15 gives now plus
    // 840 seconds, and a missing expiry counts as 6 and gives 300 seconds.
    out.deadline = now.addSecs((out.expire.value_or(6) - 1) * 60).toMSecsSinceEpoch();
    return out;
}

PaymentStatusArgs parsePaymentStatusArgs(const RouteParams &p) {
    PaymentStatusArgs a;
    a.status = p.text(QStringLiteral("status"), QStringLiteral("not_receive"));
    a.link = p.text(QStringLiteral("link"));
    if (!a.link) a.link = p.text(QStringLiteral("url"));
    // Stays empty when the route does not say, which differs from an explicit false.
    a.success = p.flag(QStringLiteral("success"));
    // Only the application's own navigation hands arguments over as an extra.
    a.linkFromApp = p.fromExtra && a.link.has_value();
    return a;
}

QVariantMap pendingPaymentRouteArgs(const RouteParams &p) {
    // A navigation names the order only: where and how much to pay come from
    // the checkout of this run that answered it, never from the route.
    QString oid = p.text(QStringLiteral("oid"), QString());
    const QVariant given = p.values.value(QStringLiteral("payment"));
    // The map counts only for the application's own navigation. Its oid then replaces the flat one
    // even when the map has none, which leaves the id empty.
    if (p.fromExtra && given.typeId() == QMetaType::QVariantMap) oid = given.toMap().value(QStringLiteral("oid")).toString();
    return {{QStringLiteral("oid"), oid}};
}

// The factories capture deps by copy, but its members are references, so the services must outlive
// the registered routes.
void registerStoreRoutes(ScreenRoutes &routes, bool appStoreMode, StoreScreenDeps deps) {
    routes.add({QStringLiteral("store"), QStringLiteral("qrc:/Vesk/StorePage.qml"),
                [appStoreMode](const RouteParams &p) { return parsePlanRouteArgs(p, appStoreMode).toMap(); },
                [deps](const QVariantMap &args, QObject *parent) -> QObject * {
                    PlanRouteArgs a;
                    a.vip = args.value(QStringLiteral("vip")).toBool();
                    a.showIAP = args.value(QStringLiteral("showIAP")).toBool();
                    // Keeps a missing value apart from an empty string: StoreState takes any id or
                    // pid that is present as a preset plan to look for.
                    auto text = [&](const char *key) -> std::optional<QString> {
                        const QVariant v = args.value(QLatin1String(key));
                        return v.isNull() || !v.isValid() ? std::nullopt : std::optional<QString>(v.toString());
                    };
                    a.type = text("type");
                    a.id = text("id");
                    a.pid = text("pid");
                    if (const QVariant d = args.value(QStringLiteral("devices")); d.isValid() && !d.isNull()) a.devices = d.toLongLong();
                    return new StoreState(deps, a, parent);
                }});
    routes.add({QStringLiteral("paymentPending"), QStringLiteral("qrc:/Vesk/PendingPaymentPage.qml"), pendingPaymentRouteArgs,
                [deps](const QVariantMap &args, QObject *parent) -> QObject * {
                    const std::optional<QVariantMap> issued = deps.plans.issuedPayment(args.value(QStringLiteral("oid")).toString());
                    PendingPayment payment;
                    // An order of no checkout of this run keeps its id only.
                    payment.orderId = args.value(QStringLiteral("oid")).toString();
                    if (issued) {
                        // The issued payment goes in as a map, where parsePendingPayment() does
                        // not look for the mode, so the flag is worked out here.
                        const bool qr = issued->value(QStringLiteral("mode")).toString().toLower() == QLatin1String("qrcode");
                        // No time is passed, so the deadline counts from the moment this page is
                        // built.
                        payment = parsePendingPayment(
                            RouteParams{{{QStringLiteral("payment"), *issued}, {QStringLiteral("qrcode"), qr}}, true});
                    }
                    // The flag tells a known payment from a bare order id, whose address is empty
                    // and amount 0.
                    return new PendingPaymentState(deps, payment, issued.has_value(), parent);
                }});
    routes.add({QStringLiteral("paymentStatus"), QStringLiteral("qrc:/Vesk/PaymentResultPage.qml"),
                [](const RouteParams &p) {
                    return parsePaymentStatusArgs(p).toMap();
                },
                [deps](const QVariantMap &args, QObject *parent) -> QObject * {
                    PaymentStatusArgs a;
                    a.status = args.value(QStringLiteral("status")).toString();
                    if (const QVariant l = args.value(QStringLiteral("link")); l.isValid() && !l.isNull()) a.link = l.toString();
                    if (const QVariant s = args.value(QStringLiteral("success")); s.isValid() && !s.isNull()) a.success = s.toBool();
                    a.linkFromApp = args.value(QStringLiteral("linkFromApp")).toBool();
                    return new PaymentResultState(deps, a, parent);
                }});
    registerRedeemRoute(routes, deps);
}

} // namespace vesk
