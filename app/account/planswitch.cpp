/*
 * Makes a chosen order the account's current plan and takes over the user the server answers with.
 * The new user is set first, then saved, and only then are the refresh time noted, the tunnel
 * stopped if the plan has run out, and the change announced. A failure on the way goes to
 * handleAccountError, whose result becomes the outcome.
 */
#include "app/account/planswitch.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/awaitnamed.h"
#include "app/tunnel/tunnelservice.h"

#include <QPointer>

namespace vesk {

QCoro::Task<User> fetchPlanSwitch(ApiClient &api, QString token, QString oid) {
    GetOptions get;
    get.query = {{QStringLiteral("token"), token}, {QStringLiteral("oid"), oid}};
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/api/app/user_plan/switch"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    co_return parseUserStatus(reply.value(QStringLiteral("data")).toMap());
}

QCoro::Task<AccountOutcome> AccountController::switchPlan(QString oid) {
    QPointer<AccountController> self(this);
    std::exception_ptr failure;
    try {
        const QString token = current() ? current()->token : QString();
        VESK_AWAIT_AS(User user, fetchPlanSwitch(m_deps.api, token, std::move(oid)));
        // The controller may be destroyed during any wait, so its members are off limits until
        // this check. The server has already switched by now, hence the outcome is still done.
        if (!self) co_return AccountOutcome::doneWith(user);
        setCurrentUser(user);
        VESK_AWAIT(saveCurrentUser(user));
        if (!self) co_return AccountOutcome::doneWith(user);
        m_lastStatusRefresh = m_clock();
        // The order switched to may have run out already.
        if (planRanOut(user.data)) m_tasks.start(m_deps.tunnel.stopTunnel());
        emit changed();
        co_return AccountOutcome::doneWith(user);
    } catch (const std::exception &) {
        // C++ allows no co_await inside a catch block, so the exception is kept and handled after
        // it.
        failure = std::current_exception();
    }
    if (!self) co_return AccountOutcome{AccountOutcome::Kind::Failed, std::nullopt, failure};
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure));
    co_return AccountOutcome::handled(handled);
}

} // namespace vesk
