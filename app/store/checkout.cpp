/*
 * Sends payment orders to the backend and turns refusals into exceptions. Web and crypto orders
 * ask for the raw body and share orderAnswer(), which reads "status" and "reason" from the top
 * level of the reply. A store receipt goes out without that option, and its reply is read here
 * from "data" or "error". Both ways look the refusal up in one table, and a text the table lacks
 * is passed on as the server sent it.
 */
#include "app/store/checkout.h"

#include "app/account/accounterrors.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/user.h"

#include <QHash>

namespace vesk {

// The match is exact and case-sensitive: "invalid amount" gives "payment_invalid_amount", while
// "Invalid amount" gives nullopt.
std::optional<QString> checkoutReasonKey(const QString &reason) {
    static const QHash<QString, QString> table{
        {QStringLiteral("not found payment"), QStringLiteral("payment_gateway_error")},
        {QStringLiteral("invalid bill"), QStringLiteral("payment_gateway_error")},
        {QStringLiteral("invalid input"), QStringLiteral("payment_gateway_error")},
        {QStringLiteral("not connect redis"), QStringLiteral("payment_gateway_error")},
        {QStringLiteral("invalid amount"), QStringLiteral("payment_invalid_amount")},
        {QStringLiteral("system busy"), QStringLiteral("payment_gateway_busy")},
        {QStringLiteral("not found pid"), QStringLiteral("plan_not_found")},
    };
    const auto it = table.constFind(reason);
    if (it == table.cend()) return std::nullopt;
    return *it;
}

bool isStoreMethod(const QString &method) {
    return method == QLatin1String("appstore") || method == QLatin1String("googleplay");
}

namespace {

// An order answer: whole when "ok", else its refusal as a readable message.
QVariantMap orderAnswer(const QVariantMap &reply, const LocalisationController &l10n) {
    // Tested before the status, so a reply that carries an "error" fails even if it also says
    // "ok".
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) return reply;
    const std::optional<QString> reason = jsonTextForm(reply.value(QStringLiteral("reason")));
    if (reason) {
        if (const auto key = checkoutReasonKey(*reason)) throw MessageError(l10n.translate(*key));
    }
    // Reached with a reason the table does not know, or with no reason at all; the exception then
    // carries nullopt as its message.
    throw MessageError(reason);
}

OrderedMap paymentBody(const QString &token, const QString &method, const OrderedMap &fields) {
    OrderedMap body{{QStringLiteral("token"), token}, {QStringLiteral("method"), method}};
    for (const auto &[key, value] : fields.entries()) body.insert(key, value);
    return body;
}

} // namespace

QCoro::Task<QVariantMap> requestWebPayment(ApiClient &api, const LocalisationController &l10n, QString token,
                                           std::optional<QString> currency, QString link, QString method,
                                           std::optional<QString> pid) {
    GetOptions get;
    get.rawBody = true;
    // A missing pid or currency becomes an empty string, so the query map has the same five keys
    // for each order.
    get.query = {{QStringLiteral("pid"), pid.value_or(QString())},
                 {QStringLiteral("currency"), currency.value_or(QString())},
                 {QStringLiteral("method"), method},
                 {QStringLiteral("link"), link},
                 {QStringLiteral("token"), token}};
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/light/spy/pay/v2"), get));
    co_return orderAnswer(reply, l10n);
}

QCoro::Task<QVariantMap> requestCryptoPayment(ApiClient &api, const LocalisationController &l10n, QString token,
                                              QString method, OrderedMap fields) {
    PostOptions post;
    post.rawBody = true;
    post.signVersion = 3;
    VESK_AWAIT_AS(const QVariantMap reply,
                  api.sendPostRequest(QStringLiteral("/api/v3/pay"), paymentBody(token, method, fields), post));
    co_return orderAnswer(reply, l10n);
}

QCoro::Task<QVariantMap> requestStorePayment(ApiClient &api, const LocalisationController &l10n, QString token,
                                             QString method, OrderedMap fields) {
    VESK_AWAIT_AS(const QVariantMap reply,
                  api.sendPostRequest(QStringLiteral("/api/app/pay"), paymentBody(token, method, fields)));
    // No status is tested here: a reply without "error" counts as accepted, and one without "data"
    // as well gives an empty map.
    if (!reply.contains(QStringLiteral("error"))) co_return reply.value(QStringLiteral("data")).toMap();
    // ReceiptUnanswered is itself an ApiError, so a caller that tells the two apart has to catch
    // it first.
    QVariant error = reply.value(QStringLiteral("error"));
    // The client files a transport failure under its own "error_code".
    if (error.toMap().contains(QStringLiteral("error_code"))) throw ReceiptUnanswered(error);
    // Only a map has a message to translate; an error of another type is thrown unchanged. The
    // edit is made on a copy and written back, so {"message": "not found pid"} leaves with the
    // text of "plan_not_found" and its other keys intact.
    if (error.typeId() == QMetaType::QVariantMap) {
        QVariantMap e = error.toMap();
        if (const auto key = checkoutReasonKey(e.value(QStringLiteral("message")).toString()))
            e.insert(QStringLiteral("message"), l10n.translate(*key));
        error = e;
    }
    throw ApiError(error);
}

} // namespace vesk
