/*
 * Holds what the plan card displays and refreshes it whenever the account changes. update takes a
 * snapshot of data, points and time left, and starts or stops the timer; between account changes,
 * tick lowers that snapshot by itself. The end date and time are not stored but read from the
 * account on each call.
 */
#include "app/store/planstatuscard.h"

#include "app/account/accountcontroller.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/navigator.h"

#include <QDateTime>

namespace vesk {

namespace {
using namespace std::chrono;

QDateTime localEnd(const AccountController &account) {
    const auto &user = account.current();
    if (!user || !user->endTime) return {};
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(user->endTime->time_since_epoch()).count()).toLocalTime();
}
} // namespace

PlanStatusCardState::PlanStatusCardState(PlanStatusCardDeps deps, QObject *parent) : QObject(parent), m_deps(deps) {
    // tick takes off 60 seconds whatever this interval is, so a shorter one only speeds the
    // countdown up.
    m_timer.setInterval(m_deps.minute);
    connect(&m_timer, &QTimer::timeout, this, &PlanStatusCardState::tick);
    connect(&m_deps.account, &AccountController::changed, this, &PlanStatusCardState::update);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &PlanStatusCardState::changed);
    update();
}

QString PlanStatusCardState::endDate() const {
    const QDateTime end = localEnd(m_deps.account);
    return end.isValid() ? end.toString(QStringLiteral("yyyy/MM/dd ")) : QString();
}

QString PlanStatusCardState::endTime() const {
    const QDateTime end = localEnd(m_deps.account);
    return end.isValid() ? end.toString(QStringLiteral("HH:mm")) : QString();
}

void PlanStatusCardState::update() {
    const AccountController &account = m_deps.account;
    m_dataText = account.formatDataLeft();
    m_dataOut = m_dataText == QLatin1String("0 B");
    m_points = account.current() ? account.current()->point : 0;
    m_timeLeft = account.planTimeLeft();
    if (m_timeLeft >= seconds(1) && m_timeLeft < hours(1) && !m_timer.isActive()) {
        m_expired = false;
        m_timer.start();
    }
    if (m_timeLeft < seconds(1)) {
        m_expired = true;
        m_timer.stop();
    }
    // The figure that ran out is the one shown.
    if (!m_expired && m_dataOut) m_showData = true;
    // When both figures ran out, or neither did, the choice made through toggle stays.
    if (m_expired && !m_dataOut) m_showData = false;
    emit changed();
}

void PlanStatusCardState::tick() {
    const qint64 left = duration_cast<seconds>(m_timeLeft).count();
    // Below 61 seconds another step would leave less than one second, so the plan counts as
    // expired instead: 150 goes to 90, then 30, and the third tick ends it.
    if (left < 61) {
        m_timer.stop();
        m_expired = true;
    } else {
        m_timeLeft -= seconds(60);
    }
    emit changed();
}

void PlanStatusCardState::toggle() {
    m_showData = !m_showData;
    emit changed();
}

void PlanStatusCardState::openPoints() {
    // Taken first, so that no member is read after the pop closes this page.
    Navigator &navigator = m_deps.navigator;
    navigator.pop();
    navigator.startOpenRoute(QStringLiteral("share"));
}

} // namespace vesk
