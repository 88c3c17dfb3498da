#include "app/account/accountdeletion.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/currentuser.h"
#include "app/foundation/securevaluestore.h"
#include "app/tunnel/tunnelservice.h"

#include <QPointer>

#include <optional>

namespace vesk {

QCoro::Task<> requestAccountDeletion(ApiClient &api, QString token, QString uid) {
    // Both values travel as query parameters only: the client keeps every
    // query out of its logs and reports.
    GetOptions get;
    get.query = {{QStringLiteral("uid"), uid}, {QStringLiteral("token"), token}};
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/api/app/user/delete"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
}

QCoro::Task<RequestOutcome<bool>> AccountController::deleteAccount() {
    using Outcome = RequestOutcome<bool>;
    QPointer<AccountController> self(this);
    std::exception_ptr failure;
    try {
        const QString token = current() ? current()->token : QString();
        const QString uid = current() ? current()->uid.value_or(QString()) : QString();
        VESK_AWAIT(requestAccountDeletion(m_deps.api, token, uid));
        if (self) {
            VESK_AWAIT(forgetDeletedAccount());
        }
        co_return Outcome::doneWith(true);
    } catch (const std::exception &) {
        // Every failure reaches the caller, so that its loading dialog and
        // busy flag are released whatever went wrong.
        failure = std::current_exception();
    }
    if (!self) co_return Outcome{Outcome::Kind::Failed, std::nullopt, failure};
    VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure));
    co_return Outcome::handled(handled);
}

QCoro::Task<> AccountController::forgetDeletedAccount() {
    // The server no longer knows the account: nothing of it may stay on this
    // device, whether or not a host is settled or a window is open.
    QPointer<AccountController> self(this);
    setCurrentUser(std::nullopt);
    m_pointsHistory.clear();
    emit changed();
    // The tunnel goes down on its own time: the page's success dialog need
    // not wait for the helper.
    if (m_deps.tunnel.tunneled()) m_tasks.start(m_deps.tunnel.stopTunnel());
    emit accountDeleted();
    SecureValueStore *secure = &m_deps.secure;
    // A removal that fails is logged by the store and the next key goes on.
    for (const char *key : {"user", "username", "password", "lastOid"}) {
        VESK_AWAIT(secure->remove(QString::fromLatin1(key)));
    }
    if (self) emit changed();
}

} // namespace vesk
