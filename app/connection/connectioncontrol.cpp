// The connection control of the home state: what a press of the connect
// button does, the listener on the tunnel, the tick while connected, the
// return to the foreground and the tier check.
#include "app/account/accountprompts.h"
#include "app/backend/hostdiscovery.h"
#include "app/backend/hoststate.h"
#include "app/connection/homestate.h"
#include "app/connection/nodecontroller.h"
#include "app/connection/nodetieraccess.h"
#include "app/content/homenotice.h"
#include "app/content/topsitesdialog.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/apitext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/foundation/preferences.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/adoverlayservice.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"

#include <QCoro/QCoroTimer>

namespace vesk {

namespace {
// Takes the environment as an argument so that a coroutine can log from its own copy after the
// home state is gone.
void log(const HomeEnvironment &env, const QString &event, const QVariantMap &params = {}) {
    env.analytics->logEvent(event, params);
}
QVariantMap typed(const char *type) { return {{QStringLiteral("type"), QString::fromLatin1(type)}}; }
} // namespace

// Signed-in users reach the toggle whatever their plan; a guest needs both time and data. The last
// branch is thus left for a guest with time but no data: 3600 seconds and an empty allowance lead
// to the account prompt, while 0 seconds lead to the guest offer.
void HomeState::onConnectButtonTap() {
    const HomeAccountView account = m_env.account ? m_env.account() : HomeAccountView{};
    if (account.signedIn || (account.hasUser && account.planSecondsLeft > 0 && account.hasDataLeft())) {
        m_tasks->start(toggleConnection());
    } else if (!account.hasUser || account.planSecondsLeft < 1) {
        m_tasks->start(m_guest->offerGuestMode(true));
    } else {
        m_tasks->start(m_env.guest->prompts.showAccountRequiredPrompt());
    }
}

// One coroutine serves three kinds of press: cancel while a request runs, switch off while
// tunneled, switch on otherwise. Switching on passes the account, plan and location checks before
// anything is sent to the tunnel, and looks for a cancel between the slow steps.
QCoro::Task<> HomeState::toggleConnection() {
    // The home state may be destroyed during an await. The frame therefore holds its own
    // environment and tunnel pointer, and after an await goes back to the object only through
    // self, once checked.
    QPointer<HomeState> self(this);
    const HomeEnvironment env = m_env;
    TunnelService *const tunnel = m_tunnel;
    if (!tunnel) co_return;

    // A press during a running request only sets the cancel mark; the running coroutine notices it
    // at its next cancelled() check and does the clean-up. Once the tunnel is connected or a
    // cancel is already marked, the press does nothing.
    if (m_requestBusy) {
        if (tunnel->isTunnelConnected() || m_cancelRequested) co_return;
        log(env, QStringLiteral("connection_click"), typed("cancel"));
        markCancelRequested();
        log(env, QStringLiteral("connection_cancel"), typed("user action"));
        co_return;
    }

    markRequestStarted();
    // A destroyed home state counts as a cancel, so the request doesn't go on to connect without
    // its owner.
    auto cancelled = [&self] { return !self || self->m_cancelRequested; };
    try {
        // The loop runs once; it exists so that break can leave from any depth and still reach the
        // common ending below.
        do {
            if (tunnel->tunneled()) {
                log(env, QStringLiteral("connection_click"), typed("off"));
                VESK_AWAIT(tunnel->stopTunnel());
                log(env, QStringLiteral("connection_off"));
                break;
            }
            env.ads->showAdOverlay(QStringLiteral("connect"));
            log(env, QStringLiteral("connection_click"), typed("on"));

            // Copied, so that a selection changed during the awaits doesn't affect this request.
            const std::optional<NodeChoice> selection = env.nodes->selection();
            HomeAccountView account = env.account ? env.account() : HomeAccountView{};
            if (account.signedIn) {
                std::optional<QString> nodeText;
                const NodePtr node = selection ? selection->selected : nullptr;
                // A missing half stays empty: a node with the name "A" and no type gives "A|".
                // With neither, no text is passed at all.
                if (node && (node->name || node->type))
                    nodeText = node->name.value_or(QString()) + QLatin1Char('|') + node->type.value_or(QString());
                VESK_AWAIT(env.refreshUserStatus(nodeText));
                // The view is a snapshot, so it has to be read again for the plan check to see
                // what the refresh brought.
                account = env.account ? env.account() : HomeAccountView{};
            }
            if (cancelled()) break;

            // An expired plan blocks connecting only when a host has been chosen; without one the
            // request carries on to the location check.
            if ((account.planSecondsLeft <= 0 || !account.hasDataLeft()) && env.hosts->hostChosen()) {
                if (self && self->m_mounted) {
                    // The request stays busy while the dialog is open. Closing it with anything
                    // but true skips the store.
                    VESK_AWAIT_AS(const QVariant result, env.dialogs->show(self->buildPlanExpiredDialog(account.signedIn)));
                    if (result.typeId() == QMetaType::Bool && result.toBool())
                        env.navigator->startOpenRoute(QStringLiteral("store"));
                    if (self) self->markRequestEnded();
                }
                log(env, QStringLiteral("connection_cancel"), typed("plan expired"));
                break;
            }

            if (!selection) {
                if (self && self->m_mounted) {
                    VESK_AWAIT_AS(const QVariant result, env.dialogs->show(self->buildNoLocationDialog()));
                    if (self) {
                        self->showNoLocationRoute(result);
                        self->markRequestEnded();
                    }
                }
                log(env, QStringLiteral("connection_cancel"), typed("invalid node"));
                break;
            }
            if (cancelled()) break;

            {
                // Started together, awaited together.
                QCoro::Task<> credentials = tunnel->sendCredentials();
                // QCoro tasks begin running when called, so all three are under way before the
                // first await. Awaiting each one makes sure they have finished before the tunnel
                // starts.
                QCoro::Task<> endpoint = tunnel->sendServerEndpoint();
                QCoro::Task<> routing = tunnel->sendForceRouting();
                co_await credentials;
                co_await endpoint;
                co_await routing;
            }
            if (cancelled()) break;

            VESK_AWAIT(tunnel->startTunnel(false));
            log(env, QStringLiteral("connection_on"));
            // A cancel can't interrupt startTunnel() itself, so a tunnel that came up in the
            // meantime is taken down again here.
            if (cancelled()) {
                VESK_AWAIT(tunnel->stopTunnel());
                log(env, QStringLiteral("connection_off"), typed("cancel"));
                break;
            }
            // startTunnel() may return without throwing and still leave no connection; this is
            // where the user is told.
            if (!tunnel->isTunnelConnected()) {
                if (self) self->showConnectionFailedDialog();
                break;
            }
            if (!env.hosts->hostChosen() && self) self->m_tasks->start(env.recheckHostsSilently());
            if (env.menuOffersTopSites && env.menuOffersTopSites() && self && self->m_mounted) {
                // A preference that was never stored counts as on.
                if (env.prefs->boolValue(QStringLiteral("showSitesOnConnect")).value_or(true)) env.sitesDialog->open();
            }
        } while (false);
    } catch (const std::exception &e) {
        // Every failure ends the request; the status shows the tunnel as it is.
        logMessage(QStringLiteral("Connect request failed: ") + QString::fromUtf8(e.what()));
    }
    // Every way out of the loop, exceptions included, arrives here. After the two dialogs above,
    // markRequestEnded() is called a second time, so it must tolerate that.
    if (self) {
        self->markRequestEnded();
        emit self->requestEnded();
    }
}

// Compares the tunnel with the values last seen, so a notification without a real change causes no
// rebuild. The new values are stored before the status text is updated. A change of global mode is
// checked on its own because it can come without a change of state.
void HomeState::onTunnelStateChanged() {
    if (!m_tunnel) return;
    if (m_tunnel->tunneled() != m_lastTunneled || m_tunnel->connectionState() != m_lastConnectionState) {
        m_lastTunneled = m_tunnel->tunneled();
        m_lastConnectionState = m_tunnel->connectionState();
        updateConnectionStatusText();
        if (m_tunnel->isTunnelConnected()) {
            // Each state change that leaves the tunnel connected starts the interval afresh.
            startStatusRefreshTimer();
        } else if (m_refreshTimer) {
            m_refreshTimer->stop();
            delete m_refreshTimer;
        }
        rebuild();
    }
    if (m_tunnel->currentGlobalMode() != m_lastGlobalMode) {
        m_lastGlobalMode = m_tunnel->currentGlobalMode();
        rebuild();
    }
}

// Removes an earlier timer first, so that no more than one keeps ticking.
void HomeState::startStatusRefreshTimer() {
    if (m_refreshTimer) {
        m_refreshTimer->stop();
        delete m_refreshTimer;
    }
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(m_env.refreshInterval);
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        // Read on every tick, so a sign-in or sign-out after the timer began is respected. The
        // tunnel is refreshed for guests too.
        const HomeAccountView account = m_env.account ? m_env.account() : HomeAccountView{};
        if (account.signedIn) m_tasks->start(m_env.refreshUserStatusAtMost(std::chrono::seconds(300)));
        if (m_tunnel) m_tasks->start(m_tunnel->refreshTunnelState(true, std::nullopt, true));
    });
    m_refreshTimer->start();
}

// Runs on each return to the active state: recheck the host if none is chosen, refresh tunnel,
// account and remote configuration, then bring back the notice and the host timers. The later
// steps need the home state to be alive and mounted.
QCoro::Task<> HomeState::onHomeResumed(Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive) co_return;
    QPointer<HomeState> self(this);
    const HomeEnvironment env = m_env;
    TunnelService *const tunnel = m_tunnel;
    env.prefs->setValue(QStringLiteral("appLaunchTime"), formatUtcDateTime(nowInstant()));
    // Both values are taken before the first await and describe the moment of return. A host found
    // by the recheck below therefore doesn't open the refresh block in this run.
    const bool hostChosen = env.hosts->hostChosen();
    const bool noticeOpen = env.homeNotice->showing();
    if (!hostChosen) {
        VESK_AWAIT(env.recheckHostsSilently());
    }
    if (!self) co_return;
    if (tunnel) m_tasks->start(tunnel->refreshTunnelState(true, std::nullopt, true));
    log(env, QStringLiteral("app_open"));
    if (self && self->m_mounted && hostChosen) {
        const HomeAccountView account = env.account ? env.account() : HomeAccountView{};
        // An exhausted plan ends a running tunnel on return, before the account refresh is
        // awaited.
        if (tunnel && tunnel->tunneled() && account.planSecondsLeft < 1) self->m_tasks->start(tunnel->stopTunnel());
        if (account.signedIn) {
            // With no time left the limit drops from 300 to 15 seconds, so a plan renewed a moment
            // ago shows up sooner.
            VESK_AWAIT(env.refreshUserStatusAtMost(std::chrono::seconds(account.planSecondsLeft < 1 ? 15 : 300)));
        }
        VESK_AWAIT(env.refreshRemoteConfigAtMost60s());
    }
    if (!self || !self->m_mounted) co_return;
    if (env.navigator->currentName() == QLatin1String("home")) {
        const std::optional<bool> suppress = noticeOpen ? std::optional<bool>(true) : std::nullopt;
        // With self as context the call is dropped if the home state goes away during the delay;
        // the lambda uses its own copy of the environment.
        QTimer::singleShot(env.noticeDelay, self, [env, suppress] { env.showHomeNotice(suppress); });
    }
    env.startPeriodicHostCheck();
    env.discovery->startHostRetryTimer(self->m_hostRetryTimer);
}

void HomeState::checkNodeTierAccess() {
    const HomeAccountView account = m_env.account ? m_env.account() : HomeAccountView{};
    if (!account.hasUser) return;
    const std::optional<NodeChoice> &selection = m_env.nodes->selection();
    // Without a selection the rule is asked with no type, and it alone decides whether to clear.
    if (!tierAccessClearsSelection(account.userType, selection ? std::optional<QString>(selection->type) : std::nullopt)) return;
    // Several checks within one pass of the event loop lead to a single clearing.
    if (m_tierClearScheduled) return;
    m_tierClearScheduled = true;
    // Clearing waits for the event loop, so the selection doesn't change under the caller. The
    // mark is reset first, so a later check can schedule again.
    QTimer::singleShot(0, this, [this] {
        m_tierClearScheduled = false;
        m_tasks->start(m_env.nodes->clearNodeSelection());
    });
}

} // namespace vesk
