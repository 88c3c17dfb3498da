#include "app/shell/hostreload.h"

#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/backend/hoststate.h"
#include "app/backend/translationsfetch.h"
#include "app/connection/nodecontroller.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/preferences.h"
#include "app/store/accesslistcontroller.h"

namespace vesk {

QCoro::Task<> HostReloader::reloadForNewHost() {
    QCoro::Task<> translations = m_translations.refresh();
    VESK_AWAIT_AS(std::optional<User> kept, m_account.loadCachedUserStatus());
    const bool signedIn = m_account.isSignedIn();
    if (signedIn) {
        StatusPollOptions poll;
        poll.useMessage = false;
        VESK_AWAIT_AS(const AccountOutcome status, m_account.refreshUserStatus(poll));
        // As at start-up, only the server's own word ends the session: a poll
        // that timed out or was refused on its way to the new host says
        // nothing about the account.
        if (status.failed() && m_hosts.hostChosen() && endsSession(status.message())) {
            kept.reset();
            m_tasks.start(m_account.signOut(true));
        }
    }
    const auto timeLeft = m_account.planTimeLeft();
    if (timeLeft < std::chrono::seconds(1)) m_account.setNodeAutoSelectDone(false);
    m_tasks.start(m_nodes.fetchNodeList(timeLeft > std::chrono::milliseconds(0)));
    std::optional<QCoro::Task<>> accesses;
    if (signedIn && kept) accesses.emplace(m_orders.loadAccesses(kept->token));
    // A new host and a service reset alike: the mode tips explain themselves again.
    m_prefs.remove(QStringLiteral("hideRouteModeTip"));
    m_prefs.remove(QStringLiteral("hideDNSModeTip"));
    co_await std::move(translations);
    if (accesses) co_await std::move(*accesses);
}

} // namespace vesk
