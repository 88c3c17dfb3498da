/*
 * Plays the two-step flow for sign-up and password reset. sendCode stores a code under the mail
 * address or phone number, and a later signUp or resetPassword request must present it, which
 * takeCode checks and uses up. The codes live in the backend's script state between the two
 * requests. No session token is involved: the account is found by name.
 */
#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"
#include "sim/backend/simusers.h"

#include <QRandomGenerator>
#include <QRegularExpression>

namespace vesk::sim {

namespace {

// Any other "type", or none, is treated as a mail address.
bool isPhone(const SimRequest &request) { return request.value(QStringLiteral("type")) == QLatin1String("phone"); }

QString notFound(const SimRequest &request) {
    return isPhone(request) ? QStringLiteral("not found phone") : QStringLiteral("not found");
}

// What a mail or text gateway refuses outright.
std::optional<QString> unacceptable(const SimRequest &request) {
    const QString name = request.value(QStringLiteral("name"));
    if (isPhone(request)) {
        // The whole name must be 5 to 20 digits, so a leading plus sign or a trailing line break
        // is refused.
        static const QRegularExpression digits(QStringLiteral("\\A\\d{5,20}\\z"));
        if (!digits.match(name).hasMatch()) return QStringLiteral("invalid phone");
    } else if (!name.contains(QLatin1Char('@'))) {
        return QStringLiteral("invalid email");
    }
    return std::nullopt;
}

// Sign-up needs a name that is still free, while a reset needs one that exists; the flag decides
// which case is refused.
SimAnswer sendCode(SimBackend &backend, const SimRequest &request, bool registering) {
    const QString name = request.value(QStringLiteral("name"));
    if (auto reason = unacceptable(request)) return refusal(reason);
    const bool known = !backend.users().accountNamed(name).isEmpty();
    if (registering && known) return refusal(QStringLiteral("already exsited"));
    if (!registering && !known) return refusal(notFound(request));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    // The draw lies between 0 and 999999 and is padded to six digits, so 42 becomes "000042".
    const QString code = QString::number(QRandomGenerator::global()->bounded(1000000)).rightJustified(6, QLatin1Char('0'));
    // The key is the name exactly as sent, so the second request must spell it the same way. The
    // answer does not carry the code.
    backend.script().codes.insert(name, code);
    return okAnswer();
}

// The code handed out for the identifier, used up by a match.
bool takeCode(SimBackend &backend, const QString &name, const QString &code) {
    auto &codes = backend.script().codes;
    // A name without a stored code reads as empty text, which an empty code would match; hence the
    // first test. A wrong code leaves the stored one in place for another try.
    if (code.isEmpty() || codes.value(name) != code) return false;
    codes.remove(name);
    return true;
}

SimAnswer resetPassword(SimBackend &backend, const SimRequest &request) {
    const QString name = request.value(QStringLiteral("name"));
    const QString account = backend.users().accountNamed(name);
    if (account.isEmpty()) return refusal(notFound(request));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    // Checked last because a match uses the code up: a request refused earlier can be repeated
    // with the same code.
    if (!takeCode(backend, name, request.value(QStringLiteral("code")))) return refusal(QStringLiteral("invalid code"));
    QJsonObject record = backend.users().record(account);
    record.insert(QStringLiteral("password"), request.value(QStringLiteral("password")));
    // Only the password changes; device entries and open sessions stay.
    backend.users().setRecord(account, record);
    return okAnswer();
}

SimAnswer signUp(SimBackend &backend, const SimRequest &request) {
    const QString name = request.value(QStringLiteral("name"));
    if (!backend.users().accountNamed(name).isEmpty()) return refusal(QStringLiteral("already exsited"));
    const QString referral = request.value(QStringLiteral("invitation_code"));
    // An invitation code that is present but empty is refused too, as accountWithUid finds nothing
    // for empty text. Leaving the parameter out skips the check.
    if (request.has(QStringLiteral("invitation_code")) && backend.users().accountWithUid(referral).isEmpty())
        return refusal(QStringLiteral("not found source"));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    if (!takeCode(backend, name, request.value(QStringLiteral("code")))) return refusal(QStringLiteral("invalid code"));
    // This opens no session, so the new account still has to sign in.
    backend.users().createAccount(name, request.value(QStringLiteral("password")), backend.now());
    return okAnswer();
}

} // namespace

std::optional<SimAnswer> routeSignUp(SimBackend &backend, const SimRequest &request) {
    if (request.method != "GET") return std::nullopt;
    // The two code paths differ only in the flag: true for a new account, false for a change to an
    // existing one.
    if (request.path == QLatin1String("/light/email/verifywithapp/v2")) return sendCode(backend, request, true);
    if (request.path == QLatin1String("/light/email/verifywithappchange/v2")) return sendCode(backend, request, false);
    if (request.path != QLatin1String("/light/dispatch/v2")) return std::nullopt;
    if (request.command() == QLatin1String("change")) return resetPassword(backend, request);
    if (request.command() == QLatin1String("signup_verify")) return signUp(backend, request);
    // Other commands on the dispatch path are left to the other families.
    return std::nullopt;
}

} // namespace vesk::sim
