/*
 * Keeps the plan's remaining time and data as display text and reacts when either runs out. A
 * change of the account or the language runs update(), which reads both values afresh; in the last
 * day a timer runs tick() in between, counting down from the m_timeLeft that update() left. Both
 * paths end in changed(), and both hand an ended plan to showPlanEndedOnce(), where the stored
 * order id keeps the dialog from coming back.
 */
#include "app/connection/timeleftindicator.h"

#include "app/account/accountcontroller.h"
#include "app/backend/hoststate.h"
#include "app/connection/homestate.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/ownedpause.h"
#include "app/foundation/securevaluestore.h"
#include "app/store/plantime.h"
#include "app/tunnel/tunnelservice.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"

#include <QPointer>

namespace vesk {

namespace {
using namespace std::chrono;
const QString kLastOid = QStringLiteral("lastOid");
} // namespace

TimeLeftIndicatorState::TimeLeftIndicatorState(TimeLeftDeps deps, HomeState &home)
    : QObject(&home), m_deps(deps), m_home(home), m_tasks(deps.errors) {
    m_timer.setInterval(m_deps.second);
    connect(&m_timer, &QTimer::timeout, this, &TimeLeftIndicatorState::tick);
    connect(&m_deps.account, &AccountController::changed, this, &TimeLeftIndicatorState::update);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &TimeLeftIndicatorState::update);
    update();
}

void TimeLeftIndicatorState::stopTunnelIfSettled() {
    // Only a tunnel that is up is turned off: the check runs on every change
    // of the account, and an idle helper needs no "off" each time.
    if (m_deps.hosts.hostChosen() && m_deps.tunnel.tunneled()) m_tasks.start(m_deps.tunnel.stopTunnel());
}

void TimeLeftIndicatorState::update() {
    const AccountController &account = m_deps.account;
    m_timeLeft = account.planTimeLeft();
    m_dataText = account.formatDataLeft();
    // The test is on the formatted text, so it depends on formatDataLeft() writing exactly "0 B"
    // for nothing left.
    m_dataOut = m_dataText == QLatin1String("0 B");
    if (m_dataOut) stopTunnelIfSettled();
    if (m_timeLeft < hours(24)) {
        if (m_timeLeft >= seconds(1)) {
            // With the timer already running only m_timeLeft is corrected, and the next tick
            // writes the text. Starting it again here would push that tick back on every account
            // change.
            if (!m_timer.isActive()) {
                m_timeText = formatClockTime(m_timeLeft);
                m_timeOut = false;
                m_timer.start();
            }
        } else {
            m_timeText = QStringLiteral("0:00:00");
            showPlanEndedOnce();
            m_timer.stop();
            stopTunnelIfSettled();
        }
    } else {
        m_timeText = formatPlanDays(m_deps.l10n, {QStringLiteral("days_display_plus"), QStringLiteral("days_display")},
                                    duration_cast<seconds>(m_timeLeft).count());
        m_timeOut = false;
        m_timer.stop();
    }
    // When just one of the two has run out, the cell switches to that one. With both or neither
    // out, the choice made by toggle() stays.
    if (!m_timeOut && m_dataOut) m_showData = true;
    if (m_timeOut && !m_dataOut) m_showData = false;
    emit changed();
}

void TimeLeftIndicatorState::tick() {
    const qint64 left = duration_cast<seconds>(m_timeLeft).count();
    // With 1 second left a tick takes the value to 0, and the tick after it ends the plan.
    if (left < 1) {
        m_timer.stop();
        showPlanEndedOnce();
        m_showData = false;
        stopTunnelIfSettled();
    } else {
        m_timeLeft = seconds(left - 1);
        m_timeText = formatClockTime(m_timeLeft);
    }
    emit changed();
}

void TimeLeftIndicatorState::toggle() {
    m_showData = !m_showData;
    emit changed();
}

void TimeLeftIndicatorState::showPlanEndedOnce() {
    // Set before the early return, so the time counts as out even for a user without an order id.
    m_timeOut = true;
    const auto &user = m_deps.account.current();
    const std::optional<QString> oid = user ? user->oid : std::nullopt;
    if (m_dialogPending || !oid || oid->isEmpty()) return;
    m_tasks.start(announcePlanEnded(*oid, m_deps.account.isSignedIn()));
}

QCoro::Task<> TimeLeftIndicatorState::announcePlanEnded(QString oid, bool signedIn) {
    QPointer<TimeLeftIndicatorState> self(this);
    // Fetched while the object surely exists: the write after the dialog must not go through
    // members that may be gone by then.
    SecureValueStore *secure = &m_deps.secure;
    VESK_AWAIT_AS(const std::optional<QString> last, secure->read(kLastOid));
    // The pending flag is tested again because two calls can both start before either has read the
    // store. An empty store never equals an order id, so a first announcement goes ahead.
    if (!self || last == oid || m_dialogPending) co_return;
    m_dialogPending = true;
    VESK_AWAIT(pauseFor(*this, milliseconds(350)));
    Navigator *navigator = &m_deps.navigator;
    VESK_AWAIT_AS(const QVariant result, m_deps.dialogs.show(m_home.buildPlanExpiredDialog(signedIn)));
    // The order is marked announced even when the home screen went meanwhile.
    VESK_AWAIT(secure->write(kLastOid, oid));
    if (self) m_dialogPending = false;
    // Only a real bool opens the store; another type that merely converts to true does not.
    if (result.typeId() == QMetaType::Bool && result.toBool()) navigator->startOpenRoute(QStringLiteral("store"));
}

} // namespace vesk
