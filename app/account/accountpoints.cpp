// The points operations of the account holder: exchanging points for a
// points plan and loading the points history.
#include "app/account/accountcontroller.h"
#include "app/account/pointshistory.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"

#include <QPointer>

#include <algorithm>

namespace vesk {

// Sends the exchange and then refreshes the account, so a caller that gets a done outcome can read
// the new balance from the controller. The outcome carries the exchange's reply, not the
// refresh's.
QCoro::Task<RequestOutcome<QVariantMap>> AccountController::exchangePoints(QString pid) {
    using Outcome = RequestOutcome<QVariantMap>;
    // Turns null if the controller is destroyed during an await; it is checked before members are
    // used again.
    QPointer<AccountController> self(this);
    const QString token = current() ? current()->token : QString();
    std::exception_ptr failure;
    QVariantMap reply;
    try {
        VESK_AWAIT_AS(QVariantMap answer, fetchPointsExchange(m_deps.api, token, pid));
        reply = std::move(answer);
    } catch (const std::exception &) {
        // A co_await is not allowed inside a catch handler, so the exception is kept and handled
        // after the block.
        failure = std::current_exception();
    }
    if (!self) co_return Outcome{Outcome::Kind::Failed, std::nullopt, failure};
    if (failure) {
        VESK_AWAIT_AS(const HandledFailure handled, handleAccountError(failure));
        co_return Outcome::handled(handled);
    }
    // The exchange is done; the refresh brings the new balance and plan.
    VESK_AWAIT_AS(const AccountOutcome refreshed, refreshUserStatus());
    // A skipped refresh still counts as done, because the exchange itself has already gone
    // through.
    switch (refreshed.kind) {
    case AccountOutcome::Kind::Done:
    case AccountOutcome::Kind::Skipped:
        co_return Outcome::doneWith(reply);
    case AccountOutcome::Kind::Failed:
        co_return Outcome{Outcome::Kind::Failed, std::nullopt, refreshed.error};
    case AccountOutcome::Kind::SessionEnded:
        break;
    }
    co_return Outcome{Outcome::Kind::SessionEnded, std::nullopt, nullptr};
}

QCoro::Task<> AccountController::loadPointsHistory() {
    // A second call during a load returns at once. The flag has to fall on the success path and
    // the failure path alike, or no later load would start.
    if (m_pointsHistoryLoading) co_return;
    QPointer<AccountController> self(this);
    m_pointsHistoryLoading = true;
    const QString token = current() ? current()->token : QString();
    const QString lang = m_deps.l10n.language();
    std::exception_ptr failure;
    try {
        VESK_AWAIT_AS(const QVariantMap data, fetchPointsHistory(m_deps.api, token));
        if (!self) co_return;
        QList<QVariantMap> entries;
        for (const QVariant &v : data.value(QStringLiteral("points_histories")).toList())
            entries << parsePointsHistoryItem(v.toMap(), lang);
        // Stable, so rows that compare equal keep the order in which the server sent them.
        std::stable_sort(entries.begin(), entries.end(), comparePointsHistoryItems);
        // Rows of an account that has gone since are not this account's.
        const QString now = current() ? current()->token : QString();
        // If the token was "a" at the start and is "b" now, the old list stays, but the loading
        // flag still falls and changed() is still emitted.
        if (now == token) {
            m_pointsHistory.clear();
            for (const QVariantMap &e : entries) m_pointsHistory << e;
        }
        m_pointsHistoryLoading = false;
        emit changed();
        co_return;
    } catch (const std::exception &) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // Cleared before the error is handled, so a new load can start while that is still being
    // awaited.
    m_pointsHistoryLoading = false;
    VESK_AWAIT(handleAccountError(failure));
}

} // namespace vesk
