/*
 * Redeems a code in two layers. fetchRedeemCard sends the request and turns an answer whose status
 * is not "ok" into an exception. PlansController::redeemCard calls it with the current token,
 * refreshes the account after a success, and folds replies and exceptions into one RequestOutcome.
 */
#include "app/store/redeemcard.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/planscontroller.h"

#include <QPointer>

namespace vesk {

QCoro::Task<QVariantMap> fetchRedeemCard(ApiClient &api, const LocalisationController &l10n, QString token, QString code) {
    if (code.isEmpty()) throw MessageError(l10n.translate(QStringLiteral("redemption_code_required")));
    GetOptions get;
    get.rawBody = true;
    // The code travels as typed: each value is encoded whole, so no
    // character of it can add or end a parameter.
    get.query = {{QStringLiteral("cardno"), code}, {QStringLiteral("token"), token}};
    VESK_AWAIT_AS(QVariantMap reply, api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=card"), get));
    // An "error" entry is tested before the status, so it wins even in a reply that also says
    // "ok".
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return reply;
    const std::optional<QString> reason = jsonTextForm(reply.value(QStringLiteral("reason")));
    if (reason == QLatin1String("not found")) throw MessageError(l10n.translate(QStringLiteral("redemption_code_invalid")));
    throw MessageError(reason);
}

QCoro::Task<RequestOutcome<QVariantMap>> PlansController::redeemCard(QString code) {
    using Outcome = RequestOutcome<QVariantMap>;
    QPointer<PlansController> self(this);
    AccountController &account = m_account;
    // Without a current account the token is empty and the request is still sent.
    const QString token = account.current() ? account.current()->token : QString();
    // C++ allows no co_await inside a catch block, so the exception is kept here and handled after
    // it.
    std::exception_ptr failure;
    try {
        VESK_AWAIT_AS(QVariantMap reply, fetchRedeemCard(m_api, m_l10n, token, code));
        // The credited account is read again; a failed refresh was handled
        // there (the session ended, or its error for the caller).
        VESK_AWAIT_AS(const AccountOutcome refreshed, account.refreshUserStatus());
        if (refreshed.done()) co_return Outcome::doneWith(std::move(reply));
        co_return Outcome::handled(HandledFailure{refreshed.error});
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    // handlePlansError is a member, so once the controller is gone the exception goes back as
    // Failed without passing through it.
    if (!self) co_return Outcome{Outcome::Kind::Failed, std::nullopt, failure};
    VESK_AWAIT_AS(const HandledFailure handled, handlePlansError(failure));
    co_return Outcome::handled(handled);
}

} // namespace vesk
