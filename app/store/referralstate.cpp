/*
 * Runs the referral page: it mirrors the account into members, loads the point plans, and starts
 * sharing and point exchanges. Account changes go through syncReferralState, which refreshes the
 * mirror and decides whether plans must be loaded; plan changes go through selectFirstPlan; both
 * then emit changed so QML reads the properties again. Redeeming passes from redeemWithPoints,
 * which asks for confirmation, to submitPointsExchange, which sends the request and shows the
 * result. Coroutines that touch members after a wait hold a QPointer to the page and test it
 * first.
 */
#include "app/store/referralstate.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountprompts.h"
#include "app/backend/apiclient.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/apitext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/user.h"
#include "app/store/planscontroller.h"
#include "app/store/referralsharesheet.h"
#include "app/ui/adoverlayservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

#include <QQuickItem>

namespace vesk {

namespace {
constexpr std::chrono::seconds kPlansMaxAge{60};
constexpr QRgb kWarningOrange = 0xFFFF9800;
const QString kPointPlans = QStringLiteral("point");
} // namespace

AppDialog exchangeFailedDialog(const LocalisationController &l10n, const QString &message) {
    AppDialog d;
    // This exact text picks the orange warning with its own wording; other messages appear
    // unchanged under the red failure title.
    if (message == QLatin1String("not enough score")) {
        d.icon = DialogIcon::glyph(MaterialIcon::Warning, 60, QColor::fromRgba(kWarningOrange));
        d.title = l10n.translate(QStringLiteral("point_insufficient_title"));
        d.titleColor = QColor::fromRgba(kWarningOrange);
        d.message = l10n.translate(QStringLiteral("point_insufficient_msg"));
        return d;
    }
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = l10n.translate(QStringLiteral("redeem_failed"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = message;
    return d;
}

QString buildReferralLink(const std::optional<QString> &configured, const std::optional<QString> &uid) {
    // An empty result means there is no link, and the share sheet's hasLink and hasQrValue are
    // then false. With uid "42" the link ends in "u=42".
    if (!configured || configured->isEmpty() || !uid) return {};
    return *configured + querySeparator(*configured) + QStringLiteral("u=") + *uid;
}

std::optional<qint64> pointsCost(const std::optional<QVariantMap> &price) {
    if (!price || !price->contains(QStringLiteral("points"))) return std::nullopt;
    const std::optional<QString> text = jsonTextForm(price->value(QStringLiteral("points")));
    if (!text) return std::nullopt;
    bool ok = false;
    // Text that is no whole number, such as "12.5", gives no cost. Otherwise 57 becomes 5, and -57
    // becomes -((57 + 9) / 10) = -6, where plain division would give -5.
    const qint64 points = text->toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    // Rounded down, below zero too.
    return points >= 0 ? points / 10 : -((-points + 9) / 10);
}

ReferralState::ReferralState(ReferralScreenDeps deps, QObject *parent) : QObject(parent), m_deps(deps), m_tasks(deps.errors) {
    connect(&m_deps.account, &AccountController::changed, this, [this] {
        syncReferralState();
        emit changed();
    });
    connect(&m_deps.plans, &PlansController::changed, this, [this] {
        selectFirstPlan();
        emit changed();
    });
    connect(&m_deps.l10n, &LocalisationController::changed, this, &ReferralState::changed);
    connect(&m_deps.config, &RemoteConfig::applied, this, &ReferralState::changed);
    // The signals above report only later changes, so the first state is read here directly.
    syncReferralState();
    selectFirstPlan();
}

void ReferralState::syncReferralState() {
    const AccountController &account = m_deps.account;
    const std::optional<User> &user = account.current();
    // Kept before m_uid is overwritten, since the comparisons below need both the old and the new
    // value.
    const std::optional<QString> previous = m_uid;
    m_signedIn = account.isSignedIn();
    m_uid = m_signedIn && user ? user->uid : std::nullopt;
    m_userType = user ? user->type : QStringLiteral("free");
    m_points = user ? user->point : 0;
    // A needed reload stays noted until a load is started, so a pass that returns early below does
    // not lose it.
    m_reload = m_reload || previous != m_uid;
    // A different account signed in: its plans, whatever the last load's age.
    if (previous != QLatin1String("0") && previous != m_uid && m_uid) m_plansMaxAge = std::chrono::seconds(0);
    if (!m_reload) return;
    // The running load's answer will notify; the next pass loads again.
    if (m_deps.api.freshness().inFlight(QStringLiteral("plans") + kPointPlans)) return;
    LoadPlansOptions options;
    options.maxAge = m_plansMaxAge;
    m_tasks.start(m_deps.plans.loadPlans(kPointPlans, user ? user->token : QString(), options));
    // Both are reset only after a load has started: a zero age set for a new account survives a
    // pass skipped for a running load, and then applies to one load.
    m_reload = false;
    m_plansMaxAge = kPlansMaxAge;
}

QString ReferralState::referralLink() const { return buildReferralLink(m_deps.config.value(QStringLiteral("referral_link")), m_uid); }

QVariantList ReferralState::planRows() const {
    QVariantList rows;
    const QString lang = m_deps.l10n.language();
    const QString unit = m_deps.l10n.translate(QStringLiteral("history_balance"));
    for (const auto &plan : m_deps.plans.pointPlans()) {
        // A plan without a readable price still gets a row, with an empty cost.
        const std::optional<qint64> cost = pointsCost(plan->price);
        rows << QVariantMap{{QStringLiteral("pid"), plan->pid.value_or(QString())},
                            {QStringLiteral("name"), plan->name(lang)},
                            {QStringLiteral("cost"), cost ? QString::number(*cost) + QLatin1Char(' ') + unit : QString()}};
    }
    return rows;
}

void ReferralState::selectFirstPlan() {
    const auto &plans = m_deps.plans.pointPlans();
    // An existing choice is kept when the plans change. A first plan without a pid selects an
    // empty string, which still counts as chosen.
    if (m_selected || plans.isEmpty()) return;
    m_selected = plans.first()->pid.value_or(QString());
}

void ReferralState::selectPlan(const QString &pid) {
    m_selected = pid;
    emit changed();
}

void ReferralState::share(QQuickItem *card) { m_tasks.start(openShareSheet(card)); }

QCoro::Task<> ReferralState::openShareSheet(QPointer<QQuickItem> card) {
    if (!m_signedIn) {
        AccountPrompts &prompts = m_deps.prompts;
        VESK_AWAIT(prompts.showAccountRequiredPrompt());
        co_return;
    }
    const QString link = referralLink();
    // Owned by the page, whose card the sheet captures; the view lets go of
    // it when the dialog closes.
    QPointer<ReferralShareSheet> sheet = new ReferralShareSheet(m_deps, m_uid, link, link, card, this);
    const DialogHandle handle = m_deps.dialogs.open(buildReferralShareDialog(sheet));
    // The handle exists only once the dialog is open, so the sheet gets it here, before the wait.
    sheet->setHolder(handle);
    VESK_AWAIT(handle.result());
    // The pointer is null if the page was destroyed during the wait and took its child with it.
    if (sheet) sheet->deleteLater();
}

void ReferralState::openHistory() { m_deps.navigator.startOpenRoute(QStringLiteral("shareHistory")); }

void ReferralState::redeem() { m_tasks.start(redeemWithPoints()); }

QCoro::Task<> ReferralState::redeemWithPoints() {
    QPointer<ReferralState> self(this);
    m_deps.ads.showAdOverlay(QStringLiteral("redeem_point"));
    if (m_points <= 0) co_return;
    if (!m_signedIn) {
        AccountPrompts &prompts = m_deps.prompts;
        VESK_AWAIT(prompts.showAccountRequiredPrompt());
        co_return;
    }
    ConfirmDialog confirm;
    confirm.title = m_deps.l10n.translate(QStringLiteral("redeem_confirmation_title"));
    if (m_userType == QLatin1String("vip") || m_userType == QLatin1String("regular"))
        confirm.content = {m_deps.l10n.translate(QStringLiteral("redeem_confirmation_msg"))};
    VESK_AWAIT_AS(const QVariant answer, m_deps.dialogs.show(confirm));
    // Only a true bool goes on; a dialog closed with another kind of answer counts as no.
    if (!self || answer.typeId() != QMetaType::Bool || !answer.toBool()) co_return;
    VESK_AWAIT(submitPointsExchange(m_selected.value_or(QString())));
}

QCoro::Task<> ReferralState::submitPointsExchange(QString pid) {
    // No wait lies between this test and the flag being set, so a second exchange cannot start
    // while one runs.
    if (m_busy) co_return;
    QPointer<ReferralState> self(this);
    const ReferralScreenDeps deps = m_deps;
    m_busy = true;
    emit changed();
    const DialogHandle loading = showLoadingDialog(deps.dialogs);
    VESK_AWAIT_AS(const RequestOutcome<QVariantMap> outcome, deps.account.exchangePoints(pid));
    // Busy and the loading dialog end whatever the outcome, the session
    // ending included (then no dialog follows).
    loading.close();
    if (!self) co_return;
    m_busy = false;
    emit changed();
    if (outcome.done()) {
        AppDialog d;
        d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
        d.title = deps.l10n.translate(QStringLiteral("redeem_success"));
        // Started as its own task and not awaited, so this exchange ends without waiting for the
        // dialog to close.
        m_tasks.start(deps.dialogs.show(d));
    } else if (outcome.failed()) {
        m_tasks.start(deps.dialogs.show(exchangeFailedDialog(deps.l10n, outcome.message())));
    }
}

} // namespace vesk
