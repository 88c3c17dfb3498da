/*
 * Keeps the account page's plan list and carries a plan switch from the choice to its result
 * dialog. Signals of the account and of the order holder lead to reloadMyPlan(), which fetches
 * user status and orders after a sign-in; rows() builds the list anew from the holder at each
 * read. A switch passes through choose(), confirmSwitch() and performPlanSwitch(), and m_busy
 * marks the last of these. The object may go while a dialog or request is awaited, so both
 * coroutines hold a QPointer and test it before they touch members again.
 */
#include "app/store/myplansection.h"

#include "app/account/accountcontroller.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/access.h"
#include "app/store/accesslistcontroller.h"
#include "app/store/plantime.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/theme.h"

#include <QDateTime>
#include <QPointer>

namespace vesk {

namespace {

// The date is in the machine's local time zone, so a payment close to midnight can show another
// day than it has in UTC.
QString payDate(const LocalisationController &l10n, const Access &a) {
    if (!a.payTime) return l10n.translate(QStringLiteral("not_applicable"));
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(a.payTime->time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy/MM/dd"));
}

QString devicesLine(const LocalisationController &l10n, qint64 count) {
    // Only exactly 1 takes the singular text; 0 takes the plural.
    return l10n.translate(count == 1 ? QStringLiteral("plan_device") : QStringLiteral("plan_device_plural"),
                          {{QStringLiteral("count"), count}});
}

} // namespace

QString planDaysLine(const LocalisationController &l10n, qint64 seconds) {
    return formatPlanDays(l10n, {QStringLiteral("plan_switch_days_remain_plus"), QStringLiteral("plan_switch_days_remain")}, seconds);
}

ConfirmDialog buildPlanSwitchDialog(const LocalisationController &l10n, qint64 orderDevices, qint64 boundDevices) {
    ConfirmDialog d;
    d.title = l10n.translate(QStringLiteral("plan_switch_title"));
    d.confirmLabel = l10n.translate(QStringLiteral("confirm"));
    d.cancelLabel = l10n.translate(QStringLiteral("cancel"));
    // The extra text appears only when the order allows fewer devices than are bound: 2 against 3
    // adds it, 3 against 3 does not.
    if (orderDevices < boundDevices) d.content << l10n.translate(QStringLiteral("switch_plan_confirm_body"));
    return d;
}

MyPlanSectionState::MyPlanSectionState(MyPlanDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    connect(&m_deps.account, &AccountController::changed, this, &MyPlanSectionState::reloadMyPlan);
    connect(&m_deps.account, &AccountController::busyChanged, this, &MyPlanSectionState::reloadMyPlan);
    connect(&m_deps.orders, &AccessListController::changed, this, &MyPlanSectionState::reloadMyPlan);
    // A language change needs no reload, because rows() translates at each read.
    connect(&m_deps.l10n, &LocalisationController::changed, this, &MyPlanSectionState::changed);
    reloadMyPlan();
}

bool MyPlanSectionState::loading() const { return m_deps.orders.loading(); }

// A confirmed choice stands in for the current order until the switch ends and m_selectedOid is
// reset.
QString MyPlanSectionState::shownOid() const { return m_selectedOid ? *m_selectedOid : currentOid(); }

QVariantList MyPlanSectionState::rows() const {
    const LocalisationController &l10n = m_deps.l10n;
    const QString chosen = shownOid();
    QVariantList out;
    auto row = [&](const Access &a, bool enabled) {
        const QString oid = a.oid.value_or(QString());
        // Without the empty test, an order that has no oid could pass for the current one while no
        // current oid is known.
        const bool current = enabled && !oid.isEmpty() && oid == currentOid();
        const qint64 seconds = enabled && !current ? a.time : a.secondsLeft;
        out << QVariantMap{{QStringLiteral("oid"), oid},
                           {QStringLiteral("name"), a.name},
                           {QStringLiteral("payDate"), payDate(l10n, a)},
                           {QStringLiteral("days"), planDaysLine(l10n, seconds)},
                           {QStringLiteral("devices"), devicesLine(l10n, a.link)},
                           {QStringLiteral("enabled"), enabled},
                           {QStringLiteral("current"), current},
                           {QStringLiteral("checked"), oid == chosen}};
    };
    // Enabled orders have to come first: choose() uses the row index directly as an index into the
    // enabled list.
    for (const Access &a : m_deps.orders.enabledAccesses()) row(a, true);
    for (const Access &a : m_deps.orders.disabledAccesses()) row(a, false);
    return out;
}

void MyPlanSectionState::reloadMyPlan() {
    AccountController &account = m_deps.account;
    const bool signedIn = account.isSignedIn();
    // The flag survives calls that return early, so a sign-in seen while the account is busy still
    // gets its reload at a later signal.
    m_needsReload = m_needsReload || (!m_signedIn && signedIn);
    m_signedIn = signedIn;
    m_currentOid = account.current() ? account.current()->oid : std::nullopt;
    emit changed();
    // A busy holder or a running load puts the reload off to the next change.
    if (!m_needsReload || account.busy() || m_deps.orders.loading()) return;
    // Cleared before the requests start, because the signals they cause call this method again and
    // would otherwise start the reload a second time.
    m_needsReload = false;
    StatusPollOptions poll;
    poll.withDevices = true;
    m_tasks.then(account.refreshUserStatus(poll), [this](const AccountOutcome &outcome) {
        // A refresh that did not succeed leaves the device count and the current oid as they were.
        if (!outcome.done()) return;
        m_deviceCount = outcome.value->tokens.size();
        m_currentOid = outcome.value->oid;
        emit changed();
    });
    // The orders are requested without waiting for the status answer, with the token known at this
    // point.
    m_tasks.start(m_deps.orders.loadAccesses(account.current() ? account.current()->token : QString()));
    emit changed();
}

void MyPlanSectionState::choose(int index) {
    const QVariantList list = rows();
    if (index < 0 || index >= list.size() || m_busy) return;
    const QVariantMap row = list.at(index).toMap();
    // A disabled order or the one already checked cannot be chosen. With two enabled orders and
    // one disabled, index 2 is the disabled row and stops here.
    if (!row.value(QStringLiteral("enabled")).toBool() || row.value(QStringLiteral("checked")).toBool()) return;
    const QList<Access> &enabled = m_deps.orders.enabledAccesses();
    if (index >= enabled.size()) return;
    m_tasks.start(confirmSwitch(row.value(QStringLiteral("oid")).toString(), enabled.at(index).link));
}

// The oid is taken by value because the temporary that choose() passes is gone by the time the
// dialog answers.
QCoro::Task<> MyPlanSectionState::confirmSwitch(QString oid, qint64 orderDevices) {
    QPointer<MyPlanSectionState> self(this);
    VESK_AWAIT_AS(const QVariant result, m_deps.dialogs.show(buildPlanSwitchDialog(m_deps.l10n, orderDevices, m_deviceCount)));
    // The type is tested as well as the value, since toBool() would also turn other variants, such
    // as a non-empty string, into true.
    if (!self || !(result.typeId() == QMetaType::Bool && result.toBool())) co_return;
    // Set before the request, so that the list already checks the chosen row while the switch
    // runs.
    m_selectedOid = oid;
    emit changed();
    VESK_AWAIT(performPlanSwitch());
}

QCoro::Task<> MyPlanSectionState::performPlanSwitch() {
    // choose() tests m_busy before the dialog opens; another switch may have begun by the time it
    // is confirmed.
    if (m_busy) co_return;
    QPointer<MyPlanSectionState> self(this);
    m_busy = true;
    emit changed();
    // The services needed after the wait are taken out of m_deps now, because m_deps goes with the
    // object.
    DialogService &dialogs = m_deps.dialogs;
    const LocalisationController &l10n = m_deps.l10n;
    const DialogHandle loading = showLoadingDialog(dialogs);
    AnalyticsService *analytics = &m_deps.analytics;
    VESK_AWAIT_AS(const AccountOutcome outcome, m_deps.account.switchPlan(m_selectedOid.value_or(QString())));
    loading.close();
    analytics->logEvent(QStringLiteral("switch_plan"));
    if (self) {
        m_busy = false;
        // The check mark falls back to m_currentOid: the new order after a success, the former one
        // after a failure.
        m_selectedOid.reset();
        if (outcome.done()) {
            m_deviceCount = outcome.value->tokens.size();
            m_currentOid = outcome.value->oid;
        }
        emit changed();
    }
    // The dialogs are shown even if the section went meanwhile. An outcome that is neither done
    // nor failed ends without one.
    if (outcome.done()) {
        AppDialog d;
        d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
        d.title = l10n.translate(QStringLiteral("plan_switch_success_title"));
        VESK_AWAIT(dialogs.show(d));
    } else if (outcome.failed()) {
        AppDialog d;
        d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
        d.title = l10n.translate(QStringLiteral("plan_switch_failed_title"));
        d.titleColor = QColor::fromRgba(kErrorRed);
        d.message = outcome.message();
        VESK_AWAIT(dialogs.show(d));
    }
}

} // namespace vesk
