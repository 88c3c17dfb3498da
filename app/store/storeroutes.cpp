#include "app/store/storeroutes.h"

#include "app/ui/screenroutes.h"

namespace vesk {

namespace {
const QString kPlaceholder = QStringLiteral("qrc:/Vesk/PlaceholderPage.qml");
} // namespace

QVariantMap PlanRouteArgs::toMap() const {
    return {{QStringLiteral("type"), optionalValue(type)}, {QStringLiteral("vip"), vip},
            {QStringLiteral("showIAP"), showIAP}, {QStringLiteral("id"), optionalValue(id)},
            {QStringLiteral("pid"), optionalValue(pid)},   {QStringLiteral("devices"), optionalValue(devices)}};
}

QVariantMap PendingPayment::toMap() const {
    return {{QStringLiteral("orderId"), orderId}, {QStringLiteral("payUrl"), payUrl},
            {QStringLiteral("qrCode"), qrCode},   {QStringLiteral("method"), method},
            {QStringLiteral("amount"), amount},   {QStringLiteral("expire"), optionalValue(expire)},
            {QStringLiteral("deadline"), deadline}};
}

QVariantMap PaymentStatusArgs::toMap() const {
    return {{QStringLiteral("status"), status}, {QStringLiteral("link"), optionalValue(link)},
            {QStringLiteral("success"), optionalValue(success)}};
}

PlanRouteArgs parsePlanRouteArgs(const RouteParams &p, bool appStoreMode) {
    PlanRouteArgs a;
    a.type = p.text(QStringLiteral("type"));
    a.vip = a.type && *a.type == QLatin1String("vip");
    a.showIAP = p.flag(QStringLiteral("showIAP")).value_or(appStoreMode);
    a.id = p.text(QStringLiteral("id"));
    a.pid = p.text(QStringLiteral("pid"));
    a.devices = optionalWholeNumber(p.text(QStringLiteral("devices")));
    return a;
}

PendingPayment parsePendingPayment(const RouteParams &p, const QDateTime &now) {
    QVariantMap textMap;
    auto put = [&](const QString &key, const std::optional<QString> &v) {
        if (v) textMap.insert(key, *v);
    };
    put(QStringLiteral("oid"), p.text(QStringLiteral("oid")));
    put(QStringLiteral("method"), p.text(QStringLiteral("method")));
    put(QStringLiteral("amount"), p.text(QStringLiteral("amount")));
    put(QStringLiteral("expire"), p.text(QStringLiteral("expire")));
    auto payurl = p.text(QStringLiteral("payurl"));
    put(QStringLiteral("payurl"), payurl ? payurl : p.text(QStringLiteral("url")));
    put(QStringLiteral("mode"), p.text(QStringLiteral("mode")));

    QVariantMap payment = textMap;
    const QVariant given = p.values.value(QStringLiteral("payment"));
    if (given.typeId() == QMetaType::QVariantMap) {
        payment = given.toMap();
        for (auto it = textMap.cbegin(); it != textMap.cend(); ++it) payment.insert(it.key(), it.value());
    }
    const RouteParams pay{payment, true};

    const bool qrMode = p.flag(QStringLiteral("qrcode"))
                            .value_or(textMap.value(QStringLiteral("mode")).toString().toLower() == QLatin1String("qrcode"));
    PendingPayment out;
    out.orderId = pay.text(QStringLiteral("oid"), QString());
    out.payUrl = pay.text(QStringLiteral("payurl"), QString());
    out.qrCode = qrMode && !out.payUrl.isEmpty();
    out.method = pay.text(QStringLiteral("method"), QString()).toLower();
    out.amount = optionalWholeNumber(pay.text(QStringLiteral("amount"), QStringLiteral("0"))).value_or(0);
    out.expire = optionalWholeNumber(pay.text(QStringLiteral("expire")));
    out.deadline = now.addSecs((out.expire.value_or(6) - 1) * 60).toMSecsSinceEpoch();
    return out;
}

PaymentStatusArgs parsePaymentStatusArgs(const RouteParams &p) {
    PaymentStatusArgs a;
    a.status = p.text(QStringLiteral("status"), QStringLiteral("not_receive"));
    a.link = p.text(QStringLiteral("link"));
    if (!a.link) a.link = p.text(QStringLiteral("url"));
    a.success = p.flag(QStringLiteral("success"));
    return a;
}

void registerStoreRoutes(ScreenRoutes &routes, bool appStoreMode) {
    routes.add({QStringLiteral("store"), kPlaceholder,
                [appStoreMode](const RouteParams &p) { return parsePlanRouteArgs(p, appStoreMode).toMap(); }, {}});
    routes.add({QStringLiteral("paymentPending"), kPlaceholder, [](const RouteParams &p) { return parsePendingPayment(p).toMap(); }, {}});
    routes.add({QStringLiteral("paymentStatus"), kPlaceholder, [](const RouteParams &p) { return parsePaymentStatusArgs(p).toMap(); }, {}});
    routes.add({QStringLiteral("redeem"), kPlaceholder,
                [](const RouteParams &p) { return QVariantMap{{QStringLiteral("code"), optionalValue(p.text(QStringLiteral("code")))}}; }, {}});
    for (const char *name : {"share", "shareHistory", "refer"}) routes.add({QLatin1String(name), kPlaceholder, {}, {}});
}

} // namespace vesk
