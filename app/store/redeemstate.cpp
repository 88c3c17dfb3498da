/*
 * Drives a redemption from the button press to the result dialog. submit starts submitRedeemCode
 * as a task, which checks sign-in, the busy flag and the characters of the code in that order,
 * then hands the trimmed code to PlansController and shows a dialog for success or failure. The
 * page can be destroyed during a wait, so after one the coroutine works from copied deps and a
 * guarded pointer. Account and language changes are passed on as changed, which makes QML read the
 * properties again.
 */
#include "app/store/redeemstate.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountprompts.h"
#include "app/account/validators.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/planscontroller.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/routeparams.h"
#include "app/ui/screenroutes.h"
#include "app/ui/theme.h"

#include <QPointer>

namespace vesk {

namespace {

AppDialog redeemFailedDialog(const LocalisationController &l10n, const QString &message) {
    AppDialog d;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    d.title = l10n.translate(QStringLiteral("redeem_failed"));
    d.titleColor = QColor::fromRgba(kErrorRed);
    d.message = message;
    return d;
}

AppDialog redeemSucceededDialog(const LocalisationController &l10n) {
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
    d.title = l10n.translate(QStringLiteral("redeem_success"));
    return d;
}

} // namespace

RedeemState::RedeemState(StoreScreenDeps deps, QString code, QObject *parent)
    : QObject(parent), m_deps(deps), m_code(std::move(code)), m_tasks(deps.errors) {
    // The description follows sign-in and plan changes.
    connect(&m_deps.account, &AccountController::changed, this, &RedeemState::changed);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &RedeemState::changed);
}

void RedeemState::setCode(const QString &code) {
    if (code == m_code) return;
    m_code = code;
    emit codeChanged();
}

bool RedeemState::showDescription() const {
    if (!m_deps.account.isSignedIn()) return false;
    // current() is dereferenced without a test of its own, so the sign-in check must come first.
    const QString type = m_deps.account.current()->type;
    return type == QLatin1String("vip") || type == QLatin1String("regular");
}

void RedeemState::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit changed();
}

void RedeemState::submit() { m_tasks.start(submitRedeemCode()); }

QCoro::Task<> RedeemState::submitRedeemCode() {
    // A copy in the coroutine frame: its references stay usable after this object is gone,
    // provided the services themselves outlive the wait.
    const StoreScreenDeps deps = m_deps;
    if (!deps.account.isSignedIn()) {
        VESK_AWAIT(deps.prompts.showAccountRequiredPrompt());
        co_return;
    }
    // Tested and set before the first wait: a second press is dropped.
    if (m_busy) co_return;
    QPointer<RedeemState> self(this);
    setBusy(true);
    const DialogHandle loading = showLoadingDialog(deps.dialogs);
    // The rule reads the text as typed, surrounding spaces included.
    if (hasInvalidCharacters(deps.config, m_code)) {
        // No wait has happened on this path, so the object needs no guard here. The flag must be
        // cleared on this exit too, or later presses would be dropped.
        setBusy(false);
        loading.close();
        deps.dialogs.open(redeemFailedDialog(deps.l10n, deps.l10n.translate(QStringLiteral("invalid_character"))));
        co_return;
    }
    VESK_AWAIT_AS(const RequestOutcome<QVariantMap> outcome, deps.plans.redeemCard(m_code.trimmed()));
    // Released whatever the outcome, the session ending and a page that
    // went meanwhile included.
    loading.close();
    if (self) self->setBusy(false);
    // An outcome that is neither failed nor done was dealt with elsewhere, and no dialog opens for
    // it.
    if (outcome.failed()) {
        deps.dialogs.open(redeemFailedDialog(deps.l10n, outcome.message()));
    } else if (outcome.done()) {
        VESK_AWAIT(deps.dialogs.show(redeemSucceededDialog(deps.l10n)));
        // The code stays in view while the dialog is open.
        if (self) self->setCode(QString());
    }
}

void registerRedeemRoute(ScreenRoutes &routes, StoreScreenDeps deps) {
    routes.add({QStringLiteral("redeem"), QStringLiteral("qrc:/Vesk/RedeemPage.qml"),
                [](const RouteParams &p) { return QVariantMap{{QStringLiteral("code"), optionalValue(p.text(QStringLiteral("code")))}}; },
                [deps](const QVariantMap &args, QObject *parent) -> QObject * {
                    // A route opened without a code carries a null value here, which becomes an
                    // empty field.
                    const QVariant code = args.value(QStringLiteral("code"));
                    return new RedeemState(deps, code.isNull() ? QString() : code.toString(), parent);
                }});
}

} // namespace vesk
