/*
 * Gives an account time without a real payment and lists its points history. routeRewards matches
 * path and "cmd", resolves the account from the session token and hands over to one handler for a
 * card, a check-in or an exchange. Each handler runs its own refusals first, then asks takeReason,
 * and changes state only after both let the request through. The time itself is granted by
 * SimUsers::addPaidOrder, so a reward ends up as an ordinary enabled order.
 */
#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"
#include "sim/backend/simusers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::sim {

namespace {

const QString kFree = QStringLiteral("free");

// Leaves out "oid", "state", "paytime" and "end", which addPaidOrder fills in. The time is in
// seconds, and "payamount" is JSON held as text, not a nested object.
QJsonObject rewardOrder(const QJsonValue &name, const QJsonValue &type, qint64 seconds, const QJsonValue &devices) {
    return {{QStringLiteral("name"), name},
            {QStringLiteral("type"), type},
            {QStringLiteral("payamount"), QStringLiteral("{\"rmb\":0}")},
            {QStringLiteral("time"), seconds},
            {QStringLiteral("link"), devices}};
}

SimAnswer redeemCard(SimBackend &backend, const SimRequest &request, const QString &account) {
    const QString code = request.value(QStringLiteral("cardno"));
    const QJsonValue card = backend.fixtureObject(QStringLiteral("cards")).value(QStringLiteral("cards")).toObject().value(code);
    // A code that the fixture lacks reads as undefined, which is not an object, so it is refused
    // here along with an empty one.
    if (code.isEmpty() || !card.isObject()) return refusal(QStringLiteral("not found"));
    const QJsonObject terms = card.toObject();
    // A card counts as used either by its own flag in the fixture or because an earlier request
    // redeemed it and left it in usedCards.
    if (terms.value(QStringLiteral("used")).toBool() || backend.script().usedCards.contains(code)) return refusal(QStringLiteral("used up"));
    if (terms.value(QStringLiteral("refused")).toBool()) return refusal(std::nullopt);
    // Asked before the code is marked as used, so a request refused here does not spend the card.
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    backend.script().usedCards << code;
    // The card gives whole days and the order wants seconds: 30 days become 2592000.
    backend.users().addPaidOrder(account,
                                 rewardOrder(QStringLiteral("{\"en\":\"Redemption code\",\"cn\":\"兑换码\"}"), terms.value(QStringLiteral("type")),
                                             terms.value(QStringLiteral("days")).toInteger() * 86400, 1),
                                 backend.now());
    return okAnswer();
}

SimAnswer checkIn(SimBackend &backend, const SimRequest &request, const QString &account) {
    const QDateTime now = backend.now();
    const QJsonObject user = backend.users().user(account);
    const QString type = user.value(QStringLiteral("access")).toObject().value(QStringLiteral("type")).toString(kFree);
    // An account whose paid time has run out passes the next check although its type is still a
    // paid one, because credit never lowers a type.
    const QDateTime end = parseServerDate(user.value(QStringLiteral("endtime")).toString());
    // Paid time needs no daily check-in.
    if (type != kFree && end.isValid() && end > now) return refusal(QStringLiteral("not access"));
    for (const QJsonValue &v : backend.users().accesses(account)) {
        const QJsonObject order = v.toObject();
        const QDateTime paid = parseServerDate(order.value(QStringLiteral("paytime")).toString());
        // The limit is a rolling 24 hours, not a calendar day: an order paid at 10:00 blocks until
        // 10:00 the next day. Any order of type "free" counts, including the trial from
        // createAccount, so a new account cannot check in on its first day.
        if (order.value(QStringLiteral("type")).toString() == kFree && paid.isValid() && paid.secsTo(now) < 86400)
            return refusal(QStringLiteral("already checkin"));
    }
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    backend.users().addPaidOrder(account, rewardOrder(QStringLiteral("{\"en\":\"Check-in\",\"cn\":\"签到\"}"), kFree, 86400, 1), now);
    return okAnswer();
}

SimAnswer exchangePoints(SimBackend &backend, const SimRequest &request, const QString &account) {
    const auto plan = pricePlan(backend, request.value(QStringLiteral("pid")), true);
    if (!plan) return refusal(QStringLiteral("not found pid"));
    // Going through QVariant reads both a JSON number and a number held as text, the form in which
    // the score is stored.
    const qint64 cost = planPrice(*plan).value(QStringLiteral("points")).toVariant().toLongLong();
    const qint64 score = backend.users().user(account).value(QStringLiteral("score")).toVariant().toLongLong();
    // A plan without a points price reads as cost 0 and is refused here instead of being given
    // away.
    if (cost <= 0 || score < cost) return refusal(QStringLiteral("not enough score"));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    const QDateTime now = backend.now();
    // Plan times are in minutes, so 1440 becomes 86400 seconds.
    backend.users().addPaidOrder(account,
                                 rewardOrder(plan->value(QStringLiteral("name")), plan->value(QStringLiteral("type")),
                                             plan->value(QStringLiteral("time")).toInteger() * 60, plan->value(QStringLiteral("link"))),
                                 now);
    // Read again after addPaidOrder, which has just moved "endtime" and perhaps the access type.
    // Writing back a copy taken earlier would undo that.
    QJsonObject user = backend.users().user(account);
    user.insert(QStringLiteral("score"), QString::number(score - cost));
    backend.users().setUser(account, user);
    // The history names the plan by language, as the client reads a redemption.
    const QString rawName = plan->value(QStringLiteral("name")).toString();
    // A name that is itself JSON text, such as one with "en" and "cn", is used as an object. Plain
    // text fails to parse and is wrapped under "cn".
    const QJsonDocument named = QJsonDocument::fromJson(rawName.toUtf8());
    const QJsonObject name = named.isObject() ? named.object() : QJsonObject{{QStringLiteral("cn"), rawName}};
    // Read after setUser, so that storing the record below keeps the reduced score.
    QJsonObject record = backend.users().record(account);
    QJsonArray history = record.value(QStringLiteral("points_histories")).toArray();
    // The newest entry goes first, and the points spent are written as a negative number: a cost
    // of 100 appears as -100.
    history.prepend(QJsonObject{{QStringLiteral("created"), serverDate(now)},
                                {QStringLiteral("type"), QStringLiteral("redeem")},
                                {QStringLiteral("desc"), QString::fromUtf8(oneLine({{QStringLiteral("name"), name}}))},
                                {QStringLiteral("points"), -cost}});
    record.insert(QStringLiteral("points_histories"), history);
    backend.users().setRecord(account, record);
    return okAnswer();
}

} // namespace

std::optional<SimAnswer> routeRewards(SimBackend &backend, const SimRequest &request) {
    if (request.method != "GET") return std::nullopt;
    if (request.path == QLatin1String("/api/app/user/points_history")) {
        const QString account = requestAccount(backend, request);
        // The history path answers errors with status codes, while the dispatch commands below
        // report theirs through refusal.
        if (account.isEmpty()) return errorAnswer(401, QStringLiteral("invalid token"));
        if (auto reason = backend.takeReason(request)) return errorAnswer(400, *reason);
        const QJsonArray history = backend.users().record(account).value(QStringLiteral("points_histories")).toArray();
        return okAnswer({{QStringLiteral("data"), QJsonObject{{QStringLiteral("points_histories"), history}}}});
    }
    if (request.path != QLatin1String("/light/dispatch/v2")) return std::nullopt;
    const QString cmd = request.command();
    // Other families use the same dispatch path, so a foreign command must yield none before the
    // token is looked at. Otherwise it would be answered with "invalid token" here.
    if (cmd != QLatin1String("card") && cmd != QLatin1String("checkin") && cmd != QLatin1String("exchange")) return std::nullopt;
    const QString account = requestAccount(backend, request);
    if (account.isEmpty()) return refusal(QStringLiteral("invalid token"));
    if (cmd == QLatin1String("card")) return redeemCard(backend, request, account);
    if (cmd == QLatin1String("checkin")) return checkIn(backend, request, account);
    return exchangePoints(backend, request, account);
}

} // namespace vesk::sim
