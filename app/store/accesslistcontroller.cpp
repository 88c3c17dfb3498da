/*
 * Loads the signed-in user's orders, splits them into enabled and disabled lists, and derives the
 * account's new-user and never-purchased flags from them. Each load takes a turn from m_load, and
 * its answer is used only if that turn still counts and the account still has the token it was
 * asked with. Failures go to handleAccessListError(), which may end the session.
 */
#include "app/store/accesslistcontroller.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"

#include <QPointer>

#include <algorithm>

namespace vesk {

// The token is taken by value so that the coroutine keeps its own copy while suspended. An "error"
// key is checked first; after that, any status but "ok", a missing one included, throws with the
// server's reason.
QCoro::Task<QVariantMap> fetchAccesses(ApiClient &api, QString token) {
    GetOptions get;
    get.rawBody = true;
    get.query = {{QStringLiteral("token"), token}};
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=accesses"), get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    if (reply.value(QStringLiteral("status")).toString() != QLatin1String("ok"))
        throw MessageError(jsonTextForm(reply.value(QStringLiteral("reason"))));
    co_return reply;
}

static QVariantList toMaps(const QList<Access> &list) {
    QVariantList out;
    for (const Access &a : list) out << accessToMap(a).toVariantMap();
    return out;
}

QVariantList AccessListController::enabledMaps() const { return toMaps(m_enabled); }
QVariantList AccessListController::disabledMaps() const { return toMaps(m_disabled); }

void AccessListController::resetAccesses() {
    // A load of the session that ended is dropped when it comes back; the
    // next session's load must not wait for it.
    m_load.drop();
    m_response.clear();
    m_enabled.clear();
    m_disabled.clear();
}

QCoro::Task<> AccessListController::loadAccesses(std::optional<QString> token) { return loadAccessesNow(std::move(token)); }

QCoro::Task<> AccessListController::loadAccessesNow(std::optional<QString> token) {
    const QString asked = token.value_or(QString());
    // A second call for the same token returns at once, without waiting for the running load's
    // result.
    if (m_load.runs(asked)) co_return;
    QPointer<AccessListController> self(this);
    const quint64 turn = m_load.start(asked);
    std::exception_ptr failure;
    try {
        VESK_AWAIT_AS(const QVariantMap reply, fetchAccesses(m_api, asked));
        if (!self) co_return;
        AccountController *acc = &m_account;
        // Read after the wait, so this is the account as it is now; a signed-out account counts as
        // an empty token.
        const std::optional<User> user = acc->current();
        // The account may have signed out or changed while the answer was on
        // its way; orders of another session must not show.
        const QString currentToken = user ? user->token : QString();
        if (!m_load.counts(turn)) co_return; // the flag belongs to the load that runs now
        if (currentToken != asked) {
            m_load.finish(turn);
            // A reload put off while this one ran goes out now.
            emit changed();
            co_return;
        }
        // The old lists are replaced only from here on, so a failed request leaves them as they
        // were.
        m_response = reply;
        m_enabled.clear();
        m_disabled.clear();
        std::optional<bool> newUser;
        // Without a user or its init time the answer is settled as false, which also keeps
        // user->init below from being read.
        if (!(user && user->init)) newUser = false;
        bool neverPurchased = true;
        const Instant now = acc->now();
        for (const QVariant &v : reply.value(QStringLiteral("accesses")).toList()) {
            const Access a = parseAccess(v.toMap(), m_context.lang(), now);
            const QString state = a.state.value_or(QString()).toLower();
            // Orders in other states are skipped before they can affect either flag.
            if (state != QLatin1String("enable") && state != QLatin1String("disable")) continue;
            if (neverPurchased && a.rmb > 0) neverPurchased = false;
            if (newUser.has_value()) {
                // Only a sole listed order can mark a new user; a second one turns true into
                // false.
                if (*newUser) newUser = false;
            } else {
                bool isNew = a.payTime.has_value();
                if (isNew) {
                    // With init at 12:00:00, a payment at 12:00:01 gives 1 and passes, one at
                    // 12:00:03 gives 3 and does not. An earlier payment gives a negative gap and
                    // passes.
                    const qint64 gap = std::chrono::duration_cast<std::chrono::seconds>(*a.payTime - *user->init).count();
                    if (gap > 1) isNew = false;
                }
                if (isNew && a.oid != user->oid) isNew = false;
                newUser = isNew;
            }
            (state == QLatin1String("enable") ? m_enabled : m_disabled).append(a);
        }
        // With no listed orders the account's flags stay untouched.
        if (!m_enabled.isEmpty() || !m_disabled.isEmpty()) {
            acc->setNeverPurchasedFlag(neverPurchased);
            if (newUser) acc->setNewUserFlag(*newUser);
        }
        auto less = [](const Access &a, const Access &b) { return compareAccesses(a, b) < 0; };
        // Stable, so orders that compare equal keep the server's order.
        std::stable_sort(m_enabled.begin(), m_enabled.end(), less);
        std::stable_sort(m_disabled.begin(), m_disabled.end(), less);
        m_load.finish(turn);
        emit changed();
    } catch (const std::exception &) {
        // Kept for later because C++ does not allow co_await inside a catch handler.
        failure = std::current_exception();
    }
    if (failure && self && m_load.counts(turn)) {
        // Finished before the error is handled, so this load no longer counts as running during
        // that wait.
        m_load.finish(turn);
        VESK_AWAIT(handleAccessListError(failure));
    }
}

QCoro::Task<> AccessListController::handleAccessListError(std::exception_ptr error) {
    QPointer<AccessListController> self(this);
    const QString message = errorMessageOf(error).value_or(m_l10n.translate(QStringLiteral("unexpected_error")));
    VESK_AWAIT_AS(const bool ended, m_account.endSessionOnError(message));
    // An ended session gets no changed() from here.
    if (ended) co_return;
    if (self) emit changed();
}

} // namespace vesk
