#include "app/store/checkinstate.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountprompts.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appactivity.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/checkinclock.h"
#include "app/ui/adoverlayservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

#include <QPointer>

namespace vesk {

namespace {

const QString kEvent = QStringLiteral("check_in");
constexpr QRgb kOrange = 0xFFFF9800;

// The configuration's own text for a dialog when it has one.
QString configuredText(const CheckInDeps &deps, const QString &key) {
    const std::optional<QString> configured = deps.config.value(key);
    return configured && !configured->isEmpty() ? *configured : deps.l10n.translate(key);
}

AppDialog succeededDialog(const CheckInDeps &deps) {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
    d.title = deps.l10n.translate(QStringLiteral("checkin_success_title"));
    d.message = configuredText(deps, QStringLiteral("checkin_success_msg"));
    return d;
}

AppDialog switchedOffDialog(const CheckInDeps &deps) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = deps.l10n.translate(QStringLiteral("checkin_off_title"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = configuredText(deps, QStringLiteral("checkin_off_msg"));
    return d;
}

struct Refusal {
    AppDialog dialog;
    std::optional<QString> type; // the event's "type"
};

// The refusal dialogs lead to the plans; their close icon leads nowhere.
Refusal refusalFor(const LocalisationController &l10n, const QString &message) {
    Refusal r;
    AppDialog &d = r.dialog;
    const bool notNeeded = message == QLatin1String("not access");
    const bool already = message == QLatin1String("already checkin");
    if (notNeeded || already) {
        d.icon = DialogIcon::glyph(MaterialIcon::Warning, 60, QColor::fromRgba(kOrange));
        d.titleColor = QColor::fromRgba(kOrange);
        const QString key = notNeeded ? QStringLiteral("checkin_not_needed") : QStringLiteral("checked_in");
        d.title = l10n.translate(key + QStringLiteral("_title"));
        d.message = l10n.translate(key + QStringLiteral("_msg"));
        r.type = notNeeded ? QStringLiteral("not needed") : QStringLiteral("checked in");
    } else {
        d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
        d.titleColor = QColor::fromRgba(kErrorRed);
        d.title = l10n.translate(QStringLiteral("checkin_failed_title"));
        d.message = message;
    }
    d.dismissText = l10n.translate(QStringLiteral("menu_plan"));
    d.showCloseIcon = true;
    return r;
}

QCoro::Task<> openStoreWhenChosen(DialogHandle dialog, Navigator &navigator) {
    VESK_AWAIT_AS(const QVariant result, dialog.result());
    if (result.toBool()) {
        VESK_AWAIT(navigator.openRoute(QStringLiteral("store")));
    }
}

} // namespace

CheckInState::CheckInState(CheckInDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    m_reenable.setSingleShot(true);
    m_reenable.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_reenable, &QTimer::timeout, this, [this] { setCheckedIn(false); });
    connect(&m_deps.account, &AccountController::changed, this, &CheckInState::syncLastCheckIn);
    connect(&m_deps.orders, &AccessListController::changed, this, &CheckInState::syncLastCheckIn);
    connect(&m_deps.clock, &CheckInClock::moved, this, &CheckInState::remeasureWait);
    connect(&m_deps.activity, &AppActivity::stateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) remeasureWait();
    });
    syncLastCheckIn();
}

void CheckInState::setCheckedIn(bool on) {
    if (on == m_checkedIn) return;
    m_checkedIn = on;
    emit changed();
}

void CheckInState::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit changed();
}

void CheckInState::syncLastCheckIn() {
    if (!m_deps.account.isSignedIn()) {
        m_reenable.stop();
        m_last.reset();
        setCheckedIn(false);
        return;
    }
    // Only "free" orders are check-ins; the newest payment among them, the
    // enabled and disabled lists together.
    std::optional<Instant> newest;
    for (const QList<Access> *list : {&m_deps.orders.enabledAccesses(), &m_deps.orders.disabledAccesses()})
        for (const Access &a : *list)
            if (a.type == QLatin1String("free") && a.payTime && (!newest || *a.payTime > *newest)) newest = a.payTime;
    // It only moves forward: an older order never undoes a later check-in.
    if (!m_last || (newest && *newest > *m_last)) m_last = newest;
    if (m_last) updateCheckInAvailability();
}

void CheckInState::updateCheckInAvailability() {
    const bool due = m_reenable.isActive();
    m_reenable.stop();
    const Instant now = m_deps.clock.now();
    const Instant until = m_last.value_or(now) + kWait;
    if (now >= until) {
        // A re-enable still waited for is overdue (time passed unseen): do
        // what it would have done instead of leaving the pale look for good.
        if (due) setCheckedIn(false);
        return;
    }
    m_until = until;
    setCheckedIn(true);
    m_reenable.start(std::chrono::ceil<std::chrono::milliseconds>(until - now));
}

void CheckInState::remeasureWait() {
    if (!m_reenable.isActive()) return;
    m_reenable.stop();
    const Instant now = m_deps.clock.now();
    if (now >= m_until) {
        setCheckedIn(false);
        return;
    }
    m_reenable.start(std::chrono::ceil<std::chrono::milliseconds>(m_until - now));
}

void CheckInState::press() {
    m_deps.ads.showAdOverlay(QStringLiteral("checkin"));
    m_tasks.start(submitCheckIn());
}

QCoro::Task<> CheckInState::submitCheckIn() {
    const CheckInDeps deps = m_deps;
    if (!deps.account.isSignedIn()) {
        VESK_AWAIT(deps.prompts.showAccountRequiredPrompt());
        co_return;
    }
    // Tested and set before the first wait: a second press is dropped.
    if (m_busy) co_return;
    QPointer<CheckInState> self(this);
    setBusy(true);
    const DialogHandle loading = showLoadingDialog(deps.dialogs);
    try {
        VESK_AWAIT(deps.config.refresh());
    } catch (const std::exception &) {
        // A failed refresh keeps the configuration there is.
    }
    // The button went meanwhile: nothing is sent, and nothing stays loading.
    if (!self) {
        loading.close();
        co_return;
    }
    if (deps.config.value(QStringLiteral("checkin_status")) != QLatin1String("on")) {
        setBusy(false);
        loading.close();
        deps.dialogs.open(switchedOffDialog(deps));
        co_return;
    }
    VESK_AWAIT_AS(const RequestOutcome<QVariantMap> outcome, deps.account.checkIn());
    // Released whatever the outcome, the session ending and a button that
    // went meanwhile included.
    loading.close();
    if (self) self->setBusy(false);
    if (outcome.done()) {
        if (deps.account.isNewUser()) deps.account.setNewUserFlag(false);
        if (self) {
            self->m_last = deps.clock.now();
            self->updateCheckInAvailability();
        }
        deps.dialogs.open(succeededDialog(deps));
        deps.analytics.logEvent(kEvent, {{QStringLiteral("value"), 1}});
    } else if (outcome.failed()) {
        Refusal refusal = refusalFor(deps.l10n, outcome.message());
        // Refused as done already: the pale look, for a day from what is
        // known. A known check-in a day old or more is not the one the
        // backend counts, so that day starts now.
        if (self && refusal.type == QLatin1String("checked in")) {
            const Instant now = deps.clock.now();
            if (self->m_last && *self->m_last + kWait <= now) self->m_last = now;
            self->updateCheckInAvailability();
        }
        const DialogHandle shown = deps.dialogs.open(refusal.dialog);
        QVariantMap params{{QStringLiteral("value"), 0}};
        if (refusal.type) params.insert(QStringLiteral("type"), *refusal.type);
        deps.analytics.logEvent(kEvent, params);
        VESK_AWAIT(openStoreWhenChosen(shown, deps.navigator));
    }
}

} // namespace vesk
