/*
 * Backs the account page: it derives the shown name, type and badge from the signed-in user, and
 * runs the account deletion from its confirmation to the return home. Account changes arrive at
 * onAccountChanged(), which refreshes the page and, once nobody is signed in, asks for an account.
 * A deletion also signs the user out, so m_deleting and then m_deleted hold that prompt back while
 * the deletion shows its own dialogs. After a wait the coroutines either check that the page still
 * exists or use only services taken beforehand.
 */
#include "app/account/accountpage.h"

#include "app/account/accountcontroller.h"
#include "app/account/accountevents.h"
#include "app/account/accountprompts.h"
#include "app/account/validators.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"
#include "app/ui/noticehtml.h"
#include "app/ui/theme.h"

#include <QTimer>

namespace vesk {

ConfirmDialog buildDeleteAccountDialog(const LocalisationController &l10n, const ConfigValues &config) {
    ConfirmDialog d;
    d.title = l10n.translate(QStringLiteral("acc_deletion_title"));
    d.confirmLabel = l10n.translate(QStringLiteral("delete"));
    d.confirmColor = QColor::fromRgba(kErrorRed);
    const QString message = l10n.translate(QStringLiteral("acc_deletion_msg"), {}, QString());
    // Without a text the dialog keeps just its title and button settings, and neither kind of
    // content is set.
    if (message.isEmpty()) return d;
    if (isHtml(config, message)) {
        d.contentSource = QStringLiteral("qrc:/Vesk/NoticeHtml.qml");
        d.contentProperties = {
            {QStringLiteral("html"), message},
            {QStringLiteral("styleOverrides"),
             QVariantMap{{QStringLiteral("body"), QStringLiteral("font-size: 16px; line-height: 138%; text-align: center; "
                                                                 "font-weight: bold; color: #000000; margin: 0px;")}}}};
    } else {
        d.content = {message};
    }
    return d;
}

AccountPageState::AccountPageState(AccountPageDeps deps, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_tasks(m_deps.errors) {
    connect(&m_deps.account, &AccountController::changed, this, &AccountPageState::onAccountChanged);
    connect(&m_deps.l10n, &LocalisationController::changed, this, &AccountPageState::changed);
    // Run once by hand, so that a page opened with nobody signed in prompts too.
    onAccountChanged();
}

void AccountPageState::setParts(QObject *planCard, QObject *myPlan) {
    m_planCard = planCard;
    m_myPlan = myPlan;
}

QString AccountPageState::username() const {
    const auto &user = m_deps.account.current();
    const QString name = user ? user->name.value_or(QString()) : QString();
    if (isValidPhone(m_deps.config, name)) return stripPhoneFormatting(m_deps.config, name);
    return name;
}

QString AccountPageState::greeting() const {
    return m_deps.l10n.translate(QStringLiteral("user_greeting"), {{QStringLiteral("username"), username()}});
}

QString AccountPageState::type() const {
    const auto &user = m_deps.account.current();
    // No user and an empty type both count as "free", which gives the label key "free_user" and no
    // badge.
    return user && !user->type.isEmpty() ? user->type : QStringLiteral("free");
}

QString AccountPageState::typeLabel() const { return m_deps.l10n.translate(type() + QStringLiteral("_user")); }

QString AccountPageState::badgeImage() const {
    const QString t = type();
    if (t == QLatin1String("vip")) return QStringLiteral("qrc:/assets/images/icons/vip_badge.png");
    if (t == QLatin1String("regular")) return QStringLiteral("qrc:/assets/images/icons/regular_badge.png");
    return QString();
}

bool AccountPageState::signedIn() const { return m_deps.account.isSignedIn(); }

bool AccountPageState::deletionAllowed() const {
    // Read on first use and then kept: a switch changed later does not alter the answer of this
    // page object.
    if (!m_deletionAllowed) m_deletionAllowed = m_deps.config.isSwitchOn(QStringLiteral("acc_deletion_status"));
    return *m_deletionAllowed;
}

void AccountPageState::onAccountChanged() {
    emit changed();
    // A deleted account leaves the page through its success dialog instead.
    if (signedIn() || m_deleting || m_deleted || m_prompting) return;
    // Set before the timer is queued, since more changes can arrive before it fires and each would
    // queue another prompt.
    m_prompting = true;
    // After the current frame, so that the page is in place to be replaced.
    QTimer::singleShot(0, this, [this] {
        // The page and the prompts are passed as parameters because those live in the coroutine's
        // frame; captures would belong to the lambda object, which is gone once the first wait
        // suspends.
        m_tasks.start([](QPointer<AccountPageState> self, AccountPrompts *prompts) -> QCoro::Task<> {
            VESK_AWAIT(prompts->showAccountRequiredPrompt(AccountPromptOptions::inPlaceOfPage()));
            if (self) self->m_prompting = false;
        }(this, &m_deps.prompts));
    });
}

void AccountPageState::setDeleting(bool deleting) {
    if (m_deleting == deleting) return;
    m_deleting = deleting;
    emit changed();
}

void AccountPageState::onDeleteAccountTap() { m_tasks.start(confirmAndDelete()); }

QCoro::Task<> AccountPageState::confirmAndDelete() {
    QPointer<AccountPageState> self(this);
    // Taken before the wait, so that the choice is logged even when the page has closed under the
    // dialog.
    AnalyticsService *analytics = &m_deps.analytics;
    VESK_AWAIT_AS(const QVariant result, m_deps.dialogs.show(buildDeleteAccountDialog(m_deps.l10n, m_deps.config)));
    // Only a real bool confirms: toBool() alone would also turn a text such as "yes" into true.
    const bool confirmed = result.typeId() == QMetaType::Bool && result.toBool();
    analytics->logEvent(QStringLiteral("delete_acc"), {{QStringLiteral("value"), confirmed}});
    if (confirmed && self) {
        VESK_AWAIT(onDeleteAccountConfirmed());
    }
}

QCoro::Task<> AccountPageState::onDeleteAccountConfirmed() {
    if (m_deleting) co_return;
    QPointer<AccountPageState> self(this);
    // Must be set before deleteAccount() runs: signing the user out emits changed, and without the
    // flag the account prompt would start in the middle of the deletion.
    setDeleting(true);
    const DialogHandle loading = showLoadingDialog(m_deps.dialogs);
    VESK_AWAIT_AS(const RequestOutcome<bool> outcome, m_deps.account.deleteAccount());
    // Released on every path, the end of the session by the server included.
    loading.close();
    if (!self) co_return;
    // Takes over from m_deleting, which is cleared next: the user stays signed out, so a later
    // account change would otherwise start the prompt.
    if (outcome.done()) m_deleted = true;
    setDeleting(false);
    // A session the server ended meanwhile leaves the page to the prompt.
    if (!outcome.done()) onAccountChanged();
    // An outcome that is neither done nor failed gets no dialog here.
    if (outcome.done()) {
        VESK_AWAIT(showSuccessAndReturnHome());
    } else if (outcome.failed()) {
        VESK_AWAIT(m_deps.dialogs.show(buildErrorDialog(m_deps.l10n, QStringLiteral("acc_deletion_error_title"),
                                                        QStringLiteral("acc_deletion_error_msg"))));
    }
}

QCoro::Task<> AccountPageState::showSuccessAndReturnHome() {
    AppDialog d;
    d.title = m_deps.l10n.translate(QStringLiteral("acc_deletion_success_title"));
    d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
    // The page may be gone by the time the dialog closes; what follows uses
    // only services that outlive it.
    Navigator *navigator = &m_deps.navigator;
    AccountEvents *events = &m_deps.events;
    VESK_AWAIT(m_deps.dialogs.show(d));
    OpenRouteOptions home;
    home.go = true;
    VESK_AWAIT(navigator->openRoute(QStringLiteral("home"), home));
    // Comes after the awaited route change, because the event tells its listeners that the page
    // has already gone home.
    emit events->returnedHomeAfterDeletion();
}

} // namespace vesk
