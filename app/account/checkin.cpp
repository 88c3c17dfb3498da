/*
 * Performs the daily check-in and then brings the account up to date. fetchCheckIn sends the
 * request and throws on a refusal; AccountController::checkIn calls it, refreshes the user status
 * and turns any exception into an outcome for the caller.
 */
#include "app/account/checkin.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/awaitnamed.h"

#include <QPointer>

namespace vesk {

QCoro::Task<QVariantMap> fetchCheckIn(ApiClient &api, QString token) {
    GetOptions get;
    get.rawBody = true;
    get.query = {{QStringLiteral("token"), token}};
    VESK_AWAIT_AS(QVariantMap reply, api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=checkin"), get));
    // Tested before the status, so a reply with both an error and a status ends as ApiError.
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    // A missing status reads as an empty string and is refused like any value other than "ok".
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
    co_return reply;
}

QCoro::Task<RequestOutcome<QVariantMap>> AccountController::checkIn() {
    using Outcome = RequestOutcome<QVariantMap>;
    QPointer<AccountController> self(this);
    const QString token = current() ? current()->token : QString();
    std::exception_ptr failure;
    try {
        VESK_AWAIT_AS(QVariantMap reply, fetchCheckIn(m_deps.api, token));
        // The backend has already accepted the check-in, so it counts as done even though no
        // controller is left to refresh.
        if (!self) co_return Outcome::doneWith(std::move(reply));
        // The refresh has handled its own failure (the session ended, or the
        // error for the caller); only an accepted check-in that was read
        // again counts as done.
        VESK_AWAIT_AS(const AccountOutcome refreshed, refreshUserStatus());
        if (refreshed.done()) co_return Outcome::doneWith(std::move(reply));
        co_return Outcome::handled(HandledFailure{refreshed.error});
    } catch (const std::exception &) {
        // Kept for later because co_await cannot be used inside a catch handler.
        failure = std::current_exception();
    }
    // Without the controller nobody can handle the error, so the caller gets it as it was thrown.
    if (!self) co_return Outcome{Outcome::Kind::Failed, std::nullopt, failure};
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure));
    co_return Outcome::handled(handled);
}

} // namespace vesk
