/*
 * Runs the step that asks for a verification code and hands the identifier on to the register
 * route. The main button either requests a code or, once m_codeSent is set, goes straight to the
 * credentials step. The request runs as a coroutine in m_tasks while the loading flag bars a
 * second one, and its outcome decides whether the form moves on, shows a dialog or stays put.
 */
#include "app/account/sendcodepage.h"

#include "app/account/accountcontroller.h"
#include "app/account/loginrules.h"
#include "app/account/validators.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"
#include "app/ui/dialogservice.h"
#include "app/ui/navigator.h"

namespace vesk {

// Suggestions are worked out at once from the configuration at hand, then again after the refresh,
// so the field has some while the request runs.
SendCodePageState::SendCodePageState(AccountFormDeps deps, const QVariantMap &args, QObject *parent)
    : AccountFormState(std::move(deps), args, parent), m_domains(emailDomainSuggestions(m_deps.config)) {
    if (m_prev.isEmpty()) m_prev = QStringLiteral("code");
    const QVariant routeIsPhone = args.value(QStringLiteral("isPhone"));
    // The route's own choice wins over the configured default; where phone is not allowed, neither
    // is read.
    if (m_phoneMethodAllowed)
        m_isPhone = routeIsPhone.isValid() ? routeIsPhone.toBool()
                                           : m_deps.config.value(QStringLiteral("default_register_method")) == QStringLiteral("phone");
    // The page goes in as a parameter, which the coroutine frame keeps; a capture would die with
    // the temporary lambda at the first suspension.
    m_tasks.start([](QPointer<SendCodePageState> self) -> QCoro::Task<> {
        VESK_AWAIT(self->refreshConfig());
        if (!self) co_return;
        self->m_domains = emailDomainSuggestions(self->m_deps.config);
        emit self->changed();
    }(this));
}

QStringList SendCodePageState::suggestions() const { return matchingDomainSuggestions(m_domains, m_identifier); }

QString SendCodePageState::withSuggestion(const QString &suggestion) const {
    const qsizetype at = m_identifier.indexOf(QLatin1Char('@'));
    return (at < 0 ? m_identifier : m_identifier.left(at)) + suggestion;
}

void SendCodePageState::pressMain() {
    if (m_codeSent) openCredentialsStep();
    else sendCodeFromStep();
}

void SendCodePageState::sendCodeFromStep() {
    if (m_loading) return;
    setLoading(true);
    m_tasks.start(sendCode());
}

QCoro::Task<> SendCodePageState::sendCode() {
    QPointer<SendCodePageState> self(this);
    const QString identifier = requestIdentifier().value_or(QString());
    VESK_AWAIT_AS(const RequestOutcome<bool> outcome, m_deps.account.sendVerificationCode(m_isPhone, m_type, identifier));
    // The page may have been closed during the request; no member may be touched before this
    // check.
    if (!self) co_return;
    setLoading(false);
    if (outcome.done()) {
        m_codeSent = true;
        emit changed();
        openCredentialsStep();
        co_return;
    }
    // Leaves for a skipped request or an ended session, neither of which has a message to show.
    if (!outcome.failed()) co_return;
    QString message = outcome.message();
    // Compared before the translation replaces the text, since the flag also steers the steps
    // below.
    const bool overLimit = message == kOverLimit;
    if (overLimit) message = m_deps.l10n.translate(QStringLiteral("code_over_limit"));
    const DialogHandle shown = showFailure(QStringLiteral("code_send_failed"), message);
    // A code sent earlier still holds: the form goes on once the dialog closes.
    m_codeSent = overLimit;
    emit changed();
    if (!overLimit) co_return;
    VESK_AWAIT(shown.result());
    if (self) openCredentialsStep();
}

void SendCodePageState::openCredentialsStep() {
    QVariantMap extra{{QStringLiteral("type"), m_type}, {QStringLiteral("prev"), m_prev}};
    if (m_isPhone) {
        extra.insert(QStringLiteral("name"), QString());
        extra.insert(QStringLiteral("phone"), m_phone.value().toRouteMap());
    } else {
        const QString trimmed = m_identifier.trimmed();
        // An identifier that reads as a phone number goes on without its formatting: under the
        // built-in patterns "+86 138" becomes "138". Other text is only trimmed.
        extra.insert(QStringLiteral("name"), isValidPhone(m_deps.config, trimmed) ? stripPhoneFormatting(m_deps.config, trimmed) : trimmed);
    }
    OpenRouteOptions options;
    options.extra = extra;
    m_deps.navigator.startOpenRoute(QStringLiteral("register"), options);
}

// Coming from login, this page is popped instead of opening a second login route on top.
void SendCodePageState::openLogin() {
    if (m_prev == QLatin1String("login")) {
        m_deps.navigator.pop();
        return;
    }
    OpenRouteOptions options;
    options.extra = QVariantMap{{QStringLiteral("prev"), QStringLiteral("code")}};
    m_deps.navigator.startOpenRoute(QStringLiteral("login"), options);
}

} // namespace vesk
