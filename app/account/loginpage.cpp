/*
 * Drives the login form from the saved credentials to a signed-in user. Submitting checks the
 * account first, then remembers the name and, where a keychain exists, the password. If the check
 * returns device entries, the unbind page opens with this page as an argument and later calls
 * signInFromForm with the chosen id; otherwise the sign-in follows at once. A successful sign-in
 * loads the orders, announces that the node list is due and closes the pages down to the one named
 * by m_prev. The page can vanish during a wait, so coroutines copy what they need and test a
 * QPointer.
 */
#include "app/account/loginpage.h"

#include "app/account/accessloader.h"
#include "app/account/accountcontroller.h"
#include "app/account/accounterrors.h"
#include "app/account/accountevents.h"
#include "app/account/loginrules.h"
#include "app/account/signinrequests.h"
#include "app/account/validators.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/analyticsservice.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/brandassets.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/foundation/securevaluestore.h"
#include "app/ui/adoverlayservice.h"
#include "app/ui/dialogbuilders.h"
#include "app/ui/navigator.h"

#include <QPointer>

namespace vesk {

namespace {

constexpr auto kConfigMaxAge = std::chrono::seconds(60);

RefreshConfigOptions recentConfig() {
    RefreshConfigOptions options;
    options.maxAge = kConfigMaxAge;
    return options;
}

AppDialog loginFailedDialog(const LocalisationController &l10n, const QString &message) {
    AppDialog d;
    d.title = l10n.translate(QStringLiteral("login_failed"));
    d.message = message;
    d.icon = DialogIcon::picture(kErrorPicture, QColor::fromRgba(kErrorRed));
    return d;
}

} // namespace

// deps is moved into m_deps first, so the later initialisers read m_deps. The domain suggestions
// start from the configuration at hand and are replaced once the refresh ends.
LoginPageState::LoginPageState(LoginDeps deps, QVariantMap args, QObject *parent)
    : QObject(parent), m_deps(std::move(deps)), m_name(args.value(QStringLiteral("name")).toString()),
      m_prev(args.value(QStringLiteral("prev")).toString()), m_tasks(m_deps.errors), m_domains(emailDomainSuggestions(m_deps.config)) {
    if (m_prev.isEmpty()) m_prev = QStringLiteral("login");
    m_tasks.start(loadSavedCredentials());
    m_tasks.start(refreshSuggestions());
    m_tasks.then(m_deps.brand.load(QStringLiteral("assets/images/alias/{{source}}/logo{{lang}}.png")), [this](QString path) {
        m_logo = assetSource(path);
        emit changed();
    });
}

void LoginPageState::setIdentifier(const QString &text) {
    if (text == m_identifier) return;
    m_identifier = text;
    emit changed();
}

QStringList LoginPageState::suggestions() const { return matchingDomainSuggestions(m_domains, m_identifier); }

QString LoginPageState::withSuggestion(const QString &suggestion) const {
    const qsizetype at = m_identifier.indexOf(QLatin1Char('@'));
    return (at < 0 ? m_identifier : m_identifier.left(at)) + suggestion;
}

QCoro::Task<> LoginPageState::refreshSuggestions() {
    QPointer<LoginPageState> self(this);
    VESK_AWAIT(m_deps.config.refresh(recentConfig()));
    if (!self) co_return;
    m_domains = emailDomainSuggestions(m_deps.config);
    emit changed();
}

QCoro::Task<> LoginPageState::loadSavedCredentials() {
    QPointer<LoginPageState> self(this);
    SecureValueStore &secure = m_deps.secure;
    // Both reads start together; the store's reads never fail towards us.
    auto nameRead = secure.read(QStringLiteral("username"));
    auto passwordRead = secure.read(QStringLiteral("password"));
    const std::optional<QString> username = co_await std::move(nameRead);
    const std::optional<QString> password = co_await std::move(passwordRead);
    if (!self) co_return;
    // The reads can land after the user has started typing (a busy disk or
    // keychain): what was typed stays, and a remembered password belongs to
    // the remembered name, so neither is filled in then.
    if (m_identifier.isEmpty() && m_password.isEmpty()) {
        m_savedPassword = password.value_or(QString());
        // A name passed by the opening page goes before the stored one.
        m_identifier = !m_name.isEmpty() ? m_name : username.value_or(QString());
        m_password = m_savedPassword;
        if (!m_savedPassword.isEmpty()) {
            // Marks the password as remembered rather than typed. While this holds, it cannot be
            // revealed, and the first edit replaces or clears it as a whole.
            m_prefilled = true;
            m_showPassword = false;
        }
    }
    // Focus goes to the first thing still to do: the name if it is empty, the login button if both
    // fields are filled, the password otherwise.
    m_initialFocus = m_identifier.isEmpty() ? QStringLiteral("identifier")
                     : !m_password.isEmpty() ? QStringLiteral("login")
                                             : QStringLiteral("password");
    emit changed();
}

void LoginPageState::editPassword(const QString &text) {
    if (text == m_password) return;
    // A key handled by passwordKey has already cleared m_prefilled, so its text change takes the
    // plain branch or matches m_password and returns above. What reaches this branch is a change
    // such as a paste, whose text is dropped too.
    if (m_prefilled && text != m_savedPassword) {
        // Any edit other than a typed key drops the whole remembered password.
        m_prefilled = false;
        m_password.clear();
    } else {
        m_password = text;
    }
    emit changed();
}

// Returns true only when it has set the password itself. Over a remembered password, typing "x"
// leaves just "x" and Backspace leaves nothing; Enter and Tab return false and keep it. The test
// for empty text also guards the at(0) below.
bool LoginPageState::passwordKey(const QString &text, bool enter, bool tab) {
    if (!m_prefilled || enter || tab || text.isEmpty()) return false;
    // Backspace and delete arrive as control characters: they empty the
    // field. Other control keys (Escape, Ctrl+A, Ctrl+C) edit nothing and
    // leave the remembered password; one that does change the text (a
    // paste) empties it through the text change.
    const bool printable = text.at(0).isPrint();
    const bool erases = text == QLatin1String("\b") || text == QLatin1String("\x7f");
    if (!printable && !erases) return false;
    m_prefilled = false;
    m_password = printable ? text : QString();
    emit changed();
    return true;
}

void LoginPageState::toggleShowPassword() {
    if (m_prefilled) return;
    m_showPassword = !m_showPassword;
    emit changed();
}

void LoginPageState::showUsernameRecovery() {
    AppDialog d;
    d.title = m_deps.l10n.translateFirst({QStringLiteral("username_recovery"), QStringLiteral("user_recovery")});
    d.message = m_deps.l10n.translateFirst({QStringLiteral("username_recovery_msg"), QStringLiteral("user_recovery_msg")});
    m_deps.dialogs.open(d);
}

void LoginPageState::openPasswordRecovery() {
    OpenRouteOptions options;
    options.extra = QVariantMap{{QStringLiteral("type"), QStringLiteral("pass_set")},
                                {QStringLiteral("name"), m_identifier.trimmed()},
                                {QStringLiteral("prev"), QStringLiteral("login")}};
    m_deps.navigator.startOpenRoute(QStringLiteral("code"), options);
}

void LoginPageState::openRegister() {
    // The code page opened this one and lies beneath it, so going back is enough; opening the
    // route again would stack a second copy.
    if (m_prev == QLatin1String("code")) {
        m_deps.navigator.pop();
        return;
    }
    OpenRouteOptions options;
    options.extra = QVariantMap{{QStringLiteral("type"), QStringLiteral("register")}, {QStringLiteral("prev"), QStringLiteral("login")}};
    m_deps.navigator.startOpenRoute(QStringLiteral("code"), options);
}

void LoginPageState::submitLogin() {
    // m_loading stays set through the check and the sign-in until stopLoading, so a second press
    // meanwhile starts nothing.
    if (m_loading) return;
    m_loading = true;
    emit changed();
    m_tasks.start(checkThenSignIn());
}

void LoginPageState::stopLoading() {
    if (!m_loading) return;
    m_loading = false;
    emit changed();
}

void LoginPageState::showLoginFailed(const QString &message) { m_deps.dialogs.open(loginFailedDialog(m_deps.l10n, message)); }

QCoro::Task<> LoginPageState::checkThenSignIn() {
    QPointer<LoginPageState> self(this);
    std::exception_ptr failure;
    QVariantList entries;
    try {
        VESK_AWAIT_AS(entries, checkAccount(m_deps.api, m_deps.config, m_deps.l10n, m_password, m_identifier.trimmed()));
    } catch (const std::exception &) {
        // The error is kept and handled after the block because C++ does not allow co_await inside
        // a catch handler.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        VESK_AWAIT_AS(const HandledFailure handled, m_deps.account.handleAccountError(failure));
        if (!self) co_return;
        stopLoading();
        // A session the server ended has shown the logged-out dialog instead.
        if (handled.error) showLoginFailed(errorMessageOf(handled.error).value_or(QString()));
        co_return;
    }
    VESK_AWAIT(onAccountChecked(std::move(entries)));
}

QCoro::Task<> LoginPageState::onAccountChecked(QVariantList entries) {
    QPointer<LoginPageState> self(this);
    SecureValueStore &secure = m_deps.secure;
    const QString trimmed = m_identifier.trimmed();
    // Copied before the first wait: the store is still written if the page goes away meanwhile,
    // when m_password can no longer be read.
    const QString password = m_password;
    const LoginIdentifier id = loginIdentifier(m_deps.config, m_identifier);
    VESK_AWAIT_AS(const std::optional<QString> remembered, secure.read(QStringLiteral("username")));
    // Signing in under another name than the remembered one brings the home notice back. The old
    // name has to be read before the write below replaces it.
    if (self && remembered.value_or(QString()) != trimmed) m_deps.prefs.setValue(QStringLiteral("hideHomeNotice"), false);
    VESK_AWAIT(secure.write(QStringLiteral("username"), id.remembered));
    // A password is kept only in a keychain, never in a plain file.
    const std::optional<QString> kept = secure.keepsSecrets() ? std::optional<QString>(password) : std::nullopt;
    VESK_AWAIT(secure.write(QStringLiteral("password"), kept));
    if (!self) co_return;
    if (!entries.isEmpty()) {
        // The form is released here because the user now chooses on the unbind page. That page
        // reads both arguments, and the "login" key puts it into max-reached mode.
        stopLoading();
        OpenRouteOptions options;
        options.extra = QVariantMap{{QStringLiteral("tokens"), entries}, {QStringLiteral("login"), QVariant::fromValue<QObject *>(this)}};
        m_deps.navigator.startOpenRoute(QStringLiteral("unbind"), options);
        co_return;
    }
    VESK_AWAIT(signInFromForm(std::nullopt));
}

// Without an id this is the last step of the form's own submit; with one it is called by the
// unbind page, which lies above this one, so a loading dialog shows the progress. The result tells
// that page whether to give the row its button back.
QCoro::Task<bool> LoginPageState::signInFromForm(std::optional<QString> tid) {
    QPointer<LoginPageState> self(this);
    const bool withTid = tid.has_value();
    DialogHandle loadingDialog;
    if (withTid) loadingDialog = showLoadingDialog(m_deps.dialogs);
    VESK_AWAIT_AS(const AccountOutcome outcome, m_deps.account.accountSignIn(m_identifier.trimmed(), m_password, tid));
    if (outcome.done() && self) {
        VESK_AWAIT(onSignedIn(*outcome.value, loadingDialog));
        co_return true;
    }
    loadingDialog.close();
    // With the page gone there is nothing to update or close, but the caller still learns whether
    // the sign-in went through.
    if (!self) co_return outcome.done();
    stopLoading();
    // Any other outcome, such as a session that has ended, only stops the loading here.
    if (outcome.failed()) showLoginFailed(outcome.message());
    // Another account operation holds the holder: say so rather than wait.
    else if (outcome.kind == AccountOutcome::Kind::Skipped) showLoginFailed(m_deps.l10n.translate(QStringLiteral("account_busy")));
    co_return false;
}

QCoro::Task<> LoginPageState::onSignedIn(User user, DialogHandle loadingDialog) {
    QPointer<LoginPageState> self(this);
    // The copy lives in the coroutine's frame, so the steps after a wait work without the page's
    // members.
    LoginDeps deps = m_deps;
    // Both tasks are started before either is awaited, so they overlap instead of adding up their
    // waiting times.
    auto configTask = deps.config.refresh(recentConfig());
    auto accessesTask = deps.accesses.loadAccesses(user.token);
    const std::optional<QString> name = user.name;
    // Email is tested before phone, and a name that is neither, or is absent, is logged as
    // "unknown".
    const QString method = isValidEmail(deps.config, name) ? QStringLiteral("email")
                           : isValidPhone(deps.config, name) ? QStringLiteral("phone")
                                                              : QStringLiteral("unknown");
    deps.analytics.logEvent(QStringLiteral("login"), {{QStringLiteral("method"), method}});
    co_await std::move(configTask);
    try {
        co_await std::move(accessesTask);
    } catch (const std::exception &e) {
        // The orders load again on their own page; the sign-in stands.
        deps.errors.report(QString::fromUtf8(e.what()));
    }
    if (self) stopLoading();
    deps.ads.showAdOverlay(QStringLiteral("login"));
    // The overlay above is shown even if the page has gone; the node list signal and the closing
    // of pages are left out then.
    if (!self) {
        loadingDialog.close();
        co_return;
    }
    emit deps.events.nodeListDue();
    loadingDialog.close();
    closeDownToPrev();
}

void LoginPageState::closeDownToPrev() {
    // Popping releases this page (later): only locals from here on.
    Navigator &nav = m_deps.navigator;
    const QString prev = m_prev;
    // With home, login and unbind on the stack and m_prev "login", unbind is popped here and login
    // below, leaving home. If no page has that name, the loop ends when pop() returns false, and
    // the last pop is skipped.
    while (nav.currentName() != prev && nav.pop()) {
    }
    if (nav.currentName() == prev) nav.pop();
}

} // namespace vesk
