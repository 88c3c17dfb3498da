/*
 * Runs the form page that takes a code and a password, and submits them as a sign-up or a password
 * reset. submitCredentials picks the path; both pass through settle, finishAccountForm and
 * showSuccess and end in closeDownToPrev. The loading state spans the request and the follow-up
 * work and keeps a second submit out. Coroutines that go on using the page after an await first
 * check a QPointer to it, since the page may have been closed meanwhile.
 */
#include "app/account/credentialspage.h"

#include "app/account/accessloader.h"
#include "app/account/accountcontroller.h"
#include "app/account/accountevents.h"
#include "app/account/loginrules.h"
#include "app/account/validators.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/errorreporter.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/securevaluestore.h"
#include "app/ui/adoverlayservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"
#include "app/ui/theme.h"

namespace vesk {

namespace {

constexpr int kResendSeconds = 60;

// Tells a missing key (nullopt) from one that is present but empty. The channel depends on this:
// only a missing one is looked up again.
std::optional<QString> launchParameter(const AppContext &context, const QString &key) {
    const QVariantMap data = context.clipboardData();
    const auto it = data.constFind(key);
    if (it == data.constEnd()) return std::nullopt;
    return it->toString();
}

} // namespace

CredentialsPageState::CredentialsPageState(AccountFormDeps deps, const QVariantMap &args, QObject *parent)
    : AccountFormState(std::move(deps), args, parent), m_channel(launchParameter(m_deps.context, QStringLiteral("channel"))),
      m_code(args.value(QStringLiteral("code")).toString()) {
    if (m_prev.isEmpty()) m_prev = QStringLiteral("register");
    // The route can ask for the phone method but cannot turn it on where it is not allowed.
    m_isPhone = m_phoneMethodAllowed && args.value(QStringLiteral("isPhone")).toBool();
    const QVariant referral = args.value(QStringLiteral("referral"));
    // A referral from the route goes before the launch parameter "u".
    m_referral = referral.isValid() ? referral.toString() : launchParameter(m_deps.context, QStringLiteral("u")).value_or(QString());
    const QVariant sub = args.value(QStringLiteral("sub"));
    if (sub.isValid()) m_agreement = sub.toBool();
    m_countdown.setInterval(1000);
    connect(&m_countdown, &QTimer::timeout, this, [this] {
        // Started at 60, the count reaches 0 on the sixtieth tick and the timer stops there;
        // changed() is emitted for that last tick too.
        if (--m_resendSeconds <= 0) stopResendCountdown();
        emit changed();
    });
    // QCoro tasks begin to run as soon as they are called, so they come after the fields they may
    // read have been set.
    m_tasks.start(readLaunchParameters());
    m_tasks.start(refreshConfig());
}

void CredentialsPageState::setPassword(const QString &text) {
    if (text == m_password) return;
    m_password = text;
    emit changed();
}

void CredentialsPageState::setCode(const QString &text) {
    if (text == m_code) return;
    m_code = text;
    emit changed();
}

void CredentialsPageState::setReferral(const QString &text) {
    if (text == m_referral) return;
    m_referral = text;
    emit changed();
}

void CredentialsPageState::setAgreement(bool value) {
    if (value == m_agreement) return;
    m_agreement = value;
    emit changed();
}

void CredentialsPageState::toggleShowPassword() {
    m_showPassword = !m_showPassword;
    emit changed();
}

QCoro::Task<> CredentialsPageState::readLaunchParameters() {
    QPointer<CredentialsPageState> self(this);
    VESK_AWAIT(readClipboardLaunchParameters(m_deps.context, m_deps.clipboard));
    if (!self || !isRegister()) co_return;
    if (!m_channel) m_channel = launchParameter(m_deps.context, QStringLiteral("channel"));
    // Only into an empty field: what the user typed meanwhile stays.
    const std::optional<QString> u = launchParameter(m_deps.context, QStringLiteral("u"));
    if (u && m_referral.isEmpty()) {
        m_referral = *u;
        emit changed();
    }
}

void CredentialsPageState::submitCredentials() {
    // Set before the task starts, so a second tap finds it. settle() clears it on a failure,
    // finishAccountForm() after a success.
    if (m_loading) return;
    setLoading(true);
    m_tasks.start(isRegister() ? submitSignUp() : submitPasswordReset());
}

// On success the loading state is left on, because the follow-up work is still to come. Otherwise
// it ends here; outcomes that are neither failed nor skipped, such as an ended session, bring no
// dialog from this page.
bool CredentialsPageState::settle(const RequestOutcome<User> &outcome, const QString &failedTitleKey) {
    if (outcome.done()) return true;
    setLoading(false);
    if (outcome.failed()) showFailure(failedTitleKey, outcome.message());
    // Refused while another account operation runs: said, never left waiting.
    else if (outcome.kind == RequestOutcome<User>::Kind::Skipped) showFailure(failedTitleKey, m_deps.l10n.translate(QStringLiteral("account_busy")));
    return false;
}

QCoro::Task<> CredentialsPageState::submitSignUp() {
    QPointer<CredentialsPageState> self(this);
    // The read begun in the constructor may not have finished or may have found nothing, so the
    // channel is looked for once more before the form is sent.
    if (!m_channel) {
        VESK_AWAIT(readClipboardLaunchParameters(m_deps.context, m_deps.clipboard));
        if (!self) co_return;
        m_channel = launchParameter(m_deps.context, QStringLiteral("channel"));
    }
    SignUpForm form;
    form.channel = m_channel;
    form.code = m_code.trimmed();
    form.referral = m_referral.trimmed();
    form.isPhone = m_isPhone;
    form.newsletter = m_agreement;
    form.password = m_password;
    form.identifier = requestIdentifier().value_or(QString());
    // A copy in the coroutine's own frame: the ad overlay below is shown even if the page has gone
    // by then, when m_deps could no longer be read.
    const AccountFormDeps deps = m_deps;
    VESK_AWAIT_AS(const AccountOutcome outcome, deps.account.signUp(std::move(form)));
    if (!self || !settle(outcome, QStringLiteral("register_failed"))) co_return;
    deps.analytics.logEvent(QStringLiteral("sign_up"), {{QStringLiteral("method"), kind()}});
    emit deps.events.signedUp();
    VESK_AWAIT(finishAccountForm(*outcome.value));
    if (self) {
        // A text from the remote config replaces the translated message; an empty one counts as
        // not set.
        const std::optional<QString> configured = deps.config.value(QStringLiteral("register_success_msg"));
        VESK_AWAIT(showSuccess(QStringLiteral("register_success"), configured && !configured->isEmpty() ? configured : std::nullopt));
    }
    deps.ads.showAdOverlay(QStringLiteral("signup"));
    if (self) closeDownToPrev();
}

QCoro::Task<> CredentialsPageState::submitPasswordReset() {
    QPointer<CredentialsPageState> self(this);
    const AccountFormDeps deps = m_deps;
    VESK_AWAIT_AS(const AccountOutcome outcome, deps.account.resetPassword(m_code.trimmed(), m_password, m_identifier.trimmed()));
    if (!self || !settle(outcome, QStringLiteral("pass_set_failed"))) co_return;
    const std::optional<QString> name = outcome.value->name;
    // Taken from the name the backend returned, not from the input. The e-mail rule is tried
    // first, and a name that fits neither rule gives "unknown - new pass".
    const QString method = isValidEmail(deps.config, name) ? QStringLiteral("email")
                           : isValidPhone(deps.config, name) ? QStringLiteral("phone")
                                                              : QStringLiteral("unknown");
    deps.analytics.logEvent(QStringLiteral("login"), {{QStringLiteral("method"), method + QStringLiteral(" - new pass")}});
    VESK_AWAIT(finishAccountForm(*outcome.value));
    if (!self) co_return;
    VESK_AWAIT(showSuccess(QStringLiteral("pass_set_succuss"), std::nullopt));
    if (self) closeDownToPrev();
}

// Stores the credentials, waits for the config and the orders, then ends the loading state. The
// user is taken by value so that it stays valid across the awaits.
QCoro::Task<> CredentialsPageState::finishAccountForm(User user) {
    QPointer<CredentialsPageState> self(this);
    const AccountFormDeps deps = m_deps;
    RefreshConfigOptions recent;
    recent.maxAge = std::chrono::seconds(60);
    // Both requests are started here and awaited further down, so they run while the credentials
    // are being written.
    auto configTask = deps.config.refresh(recent);
    auto accessesTask = deps.accesses.loadAccesses(user.token);
    // The login page offers what the form signed in with. A number outside
    // the prefix's country is kept with its dial code, so that it is not
    // sent under the prefix's country next time.
    QString username = m_identifier.trimmed();
    if (m_isPhone) {
        const PhoneValue phone = m_phone.value();
        // With the prefix "49", a "+49" number is stored in its national form and a "+43" number
        // in its international form.
        const bool home = phone.dialCode == QLatin1Char('+') + phonePrepend(deps.config);
        username = phone.international.isEmpty() ? QString() : home ? phone.national() : phone.international;
    }
    // Read before the first await: the writes then need only locals and finish even if the page
    // closes in between.
    const std::optional<QString> kept = deps.secure.keepsSecrets() ? std::optional<QString>(m_password) : std::nullopt;
    VESK_AWAIT(deps.secure.write(QStringLiteral("username"), username));
    // A password is kept only in a keychain, never in a plain file.
    VESK_AWAIT(deps.secure.write(QStringLiteral("password"), kept));
    co_await std::move(configTask);
    try {
        co_await std::move(accessesTask);
    } catch (const std::exception &e) {
        // The orders load again on their own page; the account stands.
        deps.errors.report(QString::fromUtf8(e.what()));
    }
    // Storing and loading are complete at this point; only the page's own state and the event
    // still need the page.
    if (!self) co_return;
    setLoading(false);
    emit deps.events.nodeListDue();
}

QCoro::Task<> CredentialsPageState::showSuccess(QString prefix, std::optional<QString> message) {
    const LocalisationController &l10n = m_deps.l10n;
    AppDialog d;
    d.icon = DialogIcon::glyph(MaterialIcon::Success, 60, QColor::fromRgba(Theme::kBrand));
    // The prefix selects three texts: "register_success" leads to "register_success_title",
    // "register_success_msg" and "register_success_button".
    d.title = l10n.translate(prefix + QStringLiteral("_title"));
    d.message = message ? *message : l10n.translate(prefix + QStringLiteral("_msg"));
    d.dismissText = l10n.translate(prefix + QStringLiteral("_button"));
    VESK_AWAIT(m_deps.dialogs.show(d));
}

// The countdown starts without waiting for the reply; resend() sets it back to 0 if sending fails,
// so the user can try again at once.
void CredentialsPageState::resendVerificationCode() {
    m_resendSeconds = kResendSeconds;
    startResendCountdown();
    emit changed();
    m_tasks.start(resend());
}

QCoro::Task<> CredentialsPageState::resend() {
    QPointer<CredentialsPageState> self(this);
    VESK_AWAIT_AS(const RequestOutcome<bool> outcome,
                  m_deps.account.sendVerificationCode(m_isPhone, m_type, requestIdentifier().value_or(QString())));
    // Only a failed outcome resets the countdown. Any other leaves it running.
    if (!self || !outcome.failed()) co_return;
    QString message = outcome.message();
    // The over-limit message is a fixed marker compared as received, so it is swapped for a
    // translated text before it is shown.
    if (message == kOverLimit) message = m_deps.l10n.translate(QStringLiteral("code_over_limit"));
    showFailure(QStringLiteral("code_send_failed"), message);
    stopResendCountdown();
    m_resendSeconds = 0;
    emit changed();
}

void CredentialsPageState::startResendCountdown() {
    // Restarts the interval, so the first tick comes a full second after the tap even if an
    // earlier countdown was running.
    m_countdown.stop();
    m_countdown.start();
}

void CredentialsPageState::stopResendCountdown() { m_countdown.stop(); }

// Closes the pages above m_prev and then that page itself. With home, login, code and register
// open and m_prev "login", only home remains. With m_prev "register" on the register page the loop
// does nothing and just this page closes.
void CredentialsPageState::closeDownToPrev() {
    // Popping releases this page (later): only locals from here on.
    Navigator &nav = m_deps.navigator;
    const QString prev = m_prev;
    // A pop() that returns false ends the loop, so a name that is not among the open pages cannot
    // keep it running.
    while (nav.currentName() != prev && nav.pop()) {
    }
    if (nav.currentName() == prev) nav.pop();
}

} // namespace vesk
