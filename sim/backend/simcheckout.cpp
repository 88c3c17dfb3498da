/*
 * Answers the price list, order list, checkout and store receipt requests. The handlers look the
 * account up by token and find plans in the "prices" fixture; a checkout leaves a pending order in
 * the shared accounts, while a receipt for a known plan leaves a paid one. Scripted refusals are
 * taken after the request's own checks and before anything is stored, so a bad request does not
 * use one up and a refused one creates no order. The web endpoints refuse with status 200, the
 * receipt endpoint with an error status.
 */
#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"
#include "sim/backend/simusers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::sim {

namespace {
bool isPointPlan(const QJsonObject &plan) { return plan.value(QStringLiteral("method")).toString() == QLatin1String("point"); }
} // namespace

// Returns the first plan with this pid and of the wanted kind, point plans or the others. An empty
// pid matches nothing, not even a plan without one.
std::optional<QJsonObject> pricePlan(SimBackend &backend, const QString &pid, bool points) {
    for (const QJsonValue &v : backend.fixtureObject(QStringLiteral("prices")).value(QStringLiteral("prices")).toArray()) {
        const QJsonObject plan = v.toObject();
        // Going through a variant lets a pid written as the number 12 match the text "12".
        if (!pid.isEmpty() && plan.value(QStringLiteral("pid")).toVariant().toString() == pid && isPointPlan(plan) == points) return plan;
    }
    return std::nullopt;
}

QJsonObject planPrice(const QJsonObject &plan) {
    // The price is itself JSON inside a string, such as "{\"rmb\":3000}". A malformed text gives
    // an empty object, and the amounts read from it are then 0.
    return QJsonDocument::fromJson(plan.value(QStringLiteral("price")).toString().toUtf8()).object();
}

namespace {

// A field of the checkout: the query's for the GET, the body's for the POST.
QString field(const SimRequest &request, const QString &key) {
    if (request.method == "POST") {
        const QJsonValue v = request.json.value(key);
        // Numbers become text so that both request forms are read alike; booleans, nulls and
        // nested values count as missing.
        return v.isString() ? v.toString() : v.isDouble() ? v.toVariant().toString() : QString();
    }
    return request.value(key);
}

SimAnswer prices(SimBackend &backend, const SimRequest &request) {
    // Prices are public: a missing token is fine, a wrong one is not.
    if (!requestToken(request).isEmpty() && requestAccount(backend, request).isEmpty()) return refusal(QStringLiteral("invalid token"));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    const QString method = request.value(QStringLiteral("method"));
    QJsonArray list;
    // No method lists every plan, "point" lists the point plans, and another method lists the rest
    // without telling those methods apart.
    for (const QJsonValue &p : backend.fixtureObject(QStringLiteral("prices")).value(QStringLiteral("prices")).toArray())
        if (method.isEmpty() || (method == QLatin1String("point")) == isPointPlan(p.toObject())) list.append(p);
    return okAnswer({{QStringLiteral("prices"), list}});
}

SimAnswer accesses(SimBackend &backend, const SimRequest &request) {
    const QString account = requestAccount(backend, request);
    if (account.isEmpty()) return refusal(QStringLiteral("invalid token"));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    return okAnswer({{QStringLiteral("accesses"), backend.users().accesses(account)}});
}

// The web and crypto checkouts: a pending order and where to pay it.
SimAnswer checkout(SimBackend &backend, const SimRequest &request) {
    const QString account = requestAccount(backend, request);
    if (account.isEmpty()) return refusal(QStringLiteral("invalid token"));
    // The false leaves point plans out, so a pid that exists only as a point plan is refused as
    // not found.
    const auto plan = pricePlan(backend, field(request, QStringLiteral("pid")), false);
    if (!plan) return refusal(QStringLiteral("not found pid"));
    const QString method = field(request, QStringLiteral("method")).toLower();
    QStringList offered;
    // Read through the script, so a test can change the offer. "Alipay| USDT" becomes "alipay" and
    // "usdt", matching the lowered method.
    for (const QString &m : backend.configValue(QStringLiteral("payment_methods")).value_or(QString()).toLower().split(QLatin1Char('|')))
        offered << m.trimmed();
    // Splitting an empty setting still yields one empty entry, which an empty method would match
    // without the first test.
    if (method.isEmpty() || !offered.contains(method)) return refusal(QStringLiteral("not found payment"));
    bool ok = false;
    const qint64 extra = field(request, QStringLiteral("link")).toLongLong(&ok, 10);
    // The 20 applies when the key is absent; a value that is not a number reads as 0 and allows no
    // extra devices.
    const qint64 maxExtra = backend.configValue(QStringLiteral("max_extra_devices")).value_or(QStringLiteral("20")).toLongLong(nullptr, 10);
    // The field is required: a missing or non-numeric "link" fails the conversion, and no extra
    // devices must be sent as 0.
    if (!ok || extra < 0 || extra > maxExtra) return refusal(QStringLiteral("invalid input"));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);

    const QJsonObject terms = backend.fixtureObject(QStringLiteral("checkout"));
    const qint64 devices = plan->value(QStringLiteral("link")).toInteger();
    const qint64 cents = planPrice(*plan).value(QStringLiteral("rmb")).toInteger();
    // The price grows in proportion to the devices: 3000 for 3 devices with 2 extra gives 3000 * 5
    // / 3 = 5000. Multiplying first leaves the rounding down to the end. A plan with no device
    // count keeps its price whatever the extra.
    const qint64 total = devices > 0 ? cents * (devices + extra) / devices : cents;
    const QString oid = backend.users().nextOrderId();
    QJsonArray orders = backend.users().accesses(account);
    // The order keeps the price as JSON text and the plan's time multiplied by 60, so 1440 is
    // stored as 86400. It stays pending until markOrderPaid is called with its oid.
    orders.append(QJsonObject{{QStringLiteral("oid"), oid},
                              {QStringLiteral("name"), plan->value(QStringLiteral("name"))},
                              {QStringLiteral("type"), plan->value(QStringLiteral("type"))},
                              {QStringLiteral("state"), QStringLiteral("pending")},
                              {QStringLiteral("method"), method},
                              {QStringLiteral("payamount"), QStringLiteral("{\"rmb\":%1}").arg(total)},
                              {QStringLiteral("time"), plan->value(QStringLiteral("time")).toInteger() * 60},
                              {QStringLiteral("link"), devices + extra}});
    backend.users().setAccesses(account, orders);

    const bool crypto = method == QLatin1String("usdt");
    // USDT amounts are millionths of a coin.
    const qint64 rate = std::max<qint64>(1, terms.value(QStringLiteral("usdt_cny_cents")).toInteger());
    // With a total of 3600 and a rate of 720, the USDT amount is 3600 * 1000000 / 720 = 5000000,
    // or 5 coins. The floor of 1 on the rate prevents a division by zero when the fixture has
    // none. Other methods get the total unchanged and a payment address ending in the oid.
    QJsonObject answer{{QStringLiteral("oid"), oid},
                       {QStringLiteral("method"), method},
                       {QStringLiteral("amount"), crypto ? total * 1000000 / rate : total},
                       {QStringLiteral("expire"), terms.value(QStringLiteral("expire"))},
                       {QStringLiteral("payurl"), crypto ? terms.value(QStringLiteral("usdt_address")).toString()
                                                         : terms.value(QStringLiteral("payurl")).toString() + oid}};
    if (terms.value(QStringLiteral("qrcode_methods")).toArray().contains(method)) answer.insert(QStringLiteral("mode"), QStringLiteral("QRCODE"));
    // The answer's optional keys a test has the backend leave out.
    for (const QJsonValue &key : terms.value(QStringLiteral("omit")).toArray()) {
        const QString k = key.toString();
        // Other names in the list are ignored. The stored order keeps its oid and method either
        // way.
        if (k == QLatin1String("method") || k == QLatin1String("oid")) answer.remove(k);
    }
    return okAnswer(answer);
}

// A store receipt: verified at once unless a verdict was scripted.
SimAnswer storeReceipt(SimBackend &backend, const SimRequest &request) {
    const QString account = requestAccount(backend, request);
    if (account.isEmpty()) return errorAnswer(401, QStringLiteral("invalid token"));
    const QString method = field(request, QStringLiteral("method"));
    if (method != QLatin1String("appstore") && method != QLatin1String("googleplay"))
        return errorAnswer(400, QStringLiteral("not found payment"));
    // The receipt data is only tested for being present; its content has no effect on the answer.
    if (field(request, QStringLiteral("verificationData")).isEmpty()) return errorAnswer(400, QStringLiteral("invalid bill"));
    if (auto reason = backend.takeReason(request)) return errorAnswer(400, *reason);
    QString oid;
    // An unknown plan is still answered as ok with a fresh order id, but no order is added to the
    // account.
    if (const auto plan = pricePlan(backend, field(request, QStringLiteral("mappedPid")), false)) {
        oid = backend.users().addPaidOrder(account,
                                           {{QStringLiteral("name"), plan->value(QStringLiteral("name"))},
                                            {QStringLiteral("type"), plan->value(QStringLiteral("type"))},
                                            {QStringLiteral("method"), method},
                                            {QStringLiteral("payamount"), QStringLiteral("{\"rmb\":%1}").arg(planPrice(*plan).value(QStringLiteral("rmb")).toInteger())},
                                            {QStringLiteral("time"), plan->value(QStringLiteral("time")).toInteger() * 60},
                                            {QStringLiteral("link"), plan->value(QStringLiteral("link"))}},
                                           backend.now());
    } else {
        oid = backend.users().nextOrderId();
    }
    // There are two statuses: the one inside "data" belongs to the receipt, and okAnswer adds its
    // own at the top level.
    return okAnswer({{QStringLiteral("data"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("oid"), oid}}}});
}

} // namespace

// An empty result hands the request to the next family. Both checkout paths share one handler, as
// field() hides whether the values came in the query or the body.
std::optional<SimAnswer> routeCheckout(SimBackend &backend, const SimRequest &request) {
    if (request.method == "POST") {
        if (request.path == QLatin1String("/api/v3/pay")) return checkout(backend, request);
        if (request.path == QLatin1String("/api/app/pay")) return storeReceipt(backend, request);
        return std::nullopt;
    }
    if (request.path == QLatin1String("/light/spy/pay/v2")) return checkout(backend, request);
    if (request.path != QLatin1String("/light/dispatch/v2")) return std::nullopt;
    if (request.command() == QLatin1String("price")) return prices(backend, request);
    if (request.command() == QLatin1String("accesses")) return accesses(backend, request);
    return std::nullopt;
}

} // namespace vesk::sim
