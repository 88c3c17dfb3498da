/*
 * Checks the account form's input, sends the code, sign-up and reset requests, and turns the
 * server's refusals into readable messages. Each request runs its local checks first and throws a
 * MessageError at the first that fails, so nothing is sent for input that breaks a rule.
 * refusalOf() then reads the reply, and accountFormRefusalMessage() words a refusal for the
 * request and kind concerned. Sign-up and reset go on to sign in with the same name and password
 * and yield that user; the code request yields nothing.
 */
#include "app/account/accountformrequests.h"

#include "app/account/accounterrors.h"
#include "app/account/loginrules.h"
#include "app/account/signinrequests.h"
#include "app/account/validators.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/configvalues.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/logsink.h"

namespace vesk {

namespace {

using Query = std::vector<std::pair<QString, QString>>;
// Both ends are allowed: 6 and 32 units pass, 5 and 33 do not. The same bounds serve identifiers
// and passwords.
constexpr qsizetype kMinLength = 6;
constexpr qsizetype kMaxLength = 32;
constexpr qsizetype kMaxClipboardWord = 200;

const QString kPhone = QStringLiteral("phone");
const QString kEmail = QStringLiteral("email");

// Lengths are UTF-16 units, as the backend counts them.
bool lengthOutside(const QString &text) { return text.length() < kMinLength || text.length() > kMaxLength; }

// Compares with the ASCII digits, since QChar::isDigit() would also accept digits of other
// scripts. An empty text is no number.
bool isWholeNumber(const QString &text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

[[noreturn]] void failWith(const LocalisationController &l10n, const QStringList &keys) { throw MessageError(l10n.translateFirst(keys)); }

// Reports only the first fault, in the order identifier, password, code. The code has to be
// digits, but its length is not checked.
void checkLengths(const LocalisationController &l10n, const QString &kind, const QString &identifier, const QString &password,
                  const QString &code) {
    if (lengthOutside(identifier)) failWith(l10n, {kind + QStringLiteral("_invalid_length"), QStringLiteral("account_invalid_length")});
    if (lengthOutside(password)) throw MessageError(l10n.translate(QStringLiteral("pass_invalid_length")));
    if (!isWholeNumber(code)) throw MessageError(l10n.translate(QStringLiteral("verification_code_invalid")));
}

bool anyInvalid(const ConfigValues &config, std::initializer_list<QString> texts) {
    for (const QString &t : texts)
        if (hasInvalidCharacters(config, t)) return true;
    return false;
}

// The raw reply: an "error" map fails as such, "ok" passes, anything else
// is refused with its reason.
QCoro::Task<std::optional<std::optional<QString>>> refusalOf(ApiClient &api, QString path, GetOptions get) {
    get.rawBody = true;
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(path, get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    // Two levels of optional: an empty outer one means accepted, a filled one means refused, and
    // its inner value is the reason, which may itself be missing. Callers therefore test the outer
    // one before they read the reason.
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return std::nullopt;
    co_return jsonTextForm(reply.value(QStringLiteral("reason")));
}

} // namespace

std::optional<QString> accountFormRefusalMessage(const LocalisationController &l10n, AccountFormRequest request, const QString &kind,
                                                 const std::optional<QString> &reason) {
    if (!reason) return std::nullopt;
    const QString &r = *reason;
    const bool code = request == AccountFormRequest::Code;
    const bool signUp = request == AccountFormRequest::SignUp;
    // Tries the key of the kind before the general one: for a phone and "_exist" that is
    // "phone_exist", then "account_exist".
    const auto first = [&](const char *suffix, const char *general) {
        return l10n.translateFirst({kind + QLatin1String(suffix), QLatin1String(general)});
    };
    // The text has to match the server's reason letter for letter, spelling included. For a reset
    // this reason falls through and is returned as it came.
    if (r == QLatin1String("already exsited") && !(request == AccountFormRequest::Reset)) return first("_exist", "account_exist");
    static const QStringList notFound{QStringLiteral("not found"), QStringLiteral("not found email"), QStringLiteral("not found phone")};
    // A sign-up is left out, so a plain "not found" comes back untranslated there; its "not found
    // source" has a message of its own further down.
    if (notFound.contains(r) && !signUp) return first("_not_found", "account_not_found");
    // Sign-up and reset end inside this branch, so the "invalid email", "invalid phone" and
    // timeout reasons below are translated for code requests alone.
    if (!code) {
        if (r == QLatin1String("invalid code")) return l10n.translate(QStringLiteral("verification_code_invalid"));
        if (signUp && r == QLatin1String("not found source")) return l10n.translate(QStringLiteral("referral_code_invalid"));
        if (signUp && r == QLatin1String("over limit users")) return l10n.translate(QStringLiteral("device_registration_limit_reached"));
        return r;
    }
    if (r == QLatin1String("invalid email") || r == QLatin1String("invalid phone")) return first("_not_accepted", "account_not_accepted");
    static const QStringList timeouts{QStringLiteral("email server timeout"), QStringLiteral("phone server timeout"),
                                      QStringLiteral("sms server timeout"), QStringLiteral("server timeout"), QStringLiteral("timeout")};
    if (timeouts.contains(r)) return first("_verification_server_timeout", "verification_server_timeout");
    return r;
}

std::optional<QString> phoneRequestName(const ConfigValues &config, const QString &identifier) {
    if (!isValidPhone(config, identifier)) return std::nullopt;
    return loginIdentifier(config, identifier).sent;
}

// "15550100" sent for a phone becomes "+15550100"; a name that already has its plus, or an e-mail
// address, is returned unchanged.
QString signInNameFor(bool isPhone, const QString &sentName) {
    return isPhone && !sentName.startsWith(QLatin1Char('+')) ? QLatin1Char('+') + sentName : sentName;
}

// One bad character drops the whole value instead of being cut out, so "ad 1" yields none, not
// "ad1".
std::optional<QString> plainClipboardWord(const QString &key, const QString &value) {
    bool plain = value.length() <= kMaxClipboardWord;
    for (const QChar c : value)
        plain = plain && ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                          (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_') || c == QLatin1Char('.') ||
                          c == QLatin1Char('-'));
    if (plain) return value;
    // The key only: the value is outside text.
    logMessage(QStringLiteral("Clipboard value dropped: ") + key);
    return std::nullopt;
}

QCoro::Task<> requestVerificationCode(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n, bool isPhone,
                                      QString type, QString identifier) {
    const bool register_ = type == QLatin1String("register");
    // A registration goes by the caller's isPhone. For other types that flag is overwritten by
    // what the text itself proves to be, and a phone number is replaced by the form the requests
    // send.
    if (!register_) {
        const std::optional<QString> phone = phoneRequestName(config, identifier);
        isPhone = phone.has_value();
        if (phone) identifier = *phone;
    }
    const QString kind = isPhone ? kPhone : kEmail;
    if (identifier.isEmpty()) {
        // The suffix belongs to the e-mail branch alone: an empty text gives "phone_invalid" or
        // "email_invalid" for a registration, and "email_or_phone_invalid" for another type when
        // it is not taken as a phone.
        const QString k = isPhone ? kPhone : kEmail + (register_ ? QString() : QStringLiteral("_or_phone"));
        failWith(l10n, {k + QStringLiteral("_invalid"), QStringLiteral("account_invalid")});
    }
    if (!isPhone && !isValidEmail(config, identifier)) failWith(l10n, {QStringLiteral("email_invalid"), QStringLiteral("account_invalid")});
    if (hasInvalidCharacters(config, identifier)) throw MessageError(l10n.translate(QStringLiteral("invalid_character")));
    if (lengthOutside(identifier)) failWith(l10n, {kind + QStringLiteral("_invalid_length"), QStringLiteral("account_invalid_length")});
    GetOptions get;
    get.query = {{QStringLiteral("name"), identifier}, {QStringLiteral("type"), kind}};
    const QString path = register_ ? QStringLiteral("/light/email/verifywithapp/v2") : QStringLiteral("/light/email/verifywithappchange/v2");
    VESK_AWAIT_AS(const auto refused, refusalOf(api, path, std::move(get)));
    if (refused) throw MessageError(accountFormRefusalMessage(l10n, AccountFormRequest::Code, kind, *refused));
}

QCoro::Task<User> requestPasswordReset(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n,
                                       AppContext &context, QString code, QString password, QString identifier) {
    // No flag says which kind was typed, so the text decides. The kind is settled before the
    // checks because their translation keys and the query depend on it.
    const std::optional<QString> phone = phoneRequestName(config, identifier);
    if (phone) identifier = *phone;
    const QString kind = phone ? kPhone : kEmail;
    if (identifier.isEmpty() || code.isEmpty() || password.isEmpty())
        failWith(l10n, {QStringLiteral("email_or_phone_pass_set_required_fields"), kind + QStringLiteral("_pass_set_required_fields"),
                        QStringLiteral("pass_set_required_fields"), QStringLiteral("register_required_fields")});
    if (anyInvalid(config, {identifier, password, code})) throw MessageError(l10n.translate(QStringLiteral("invalid_character")));
    checkLengths(l10n, kind, identifier, password, code);
    // The password travels in the query: the request is never logged whole.
    GetOptions get;
    get.query = {{QStringLiteral("name"), identifier},
                 {QStringLiteral("password"), password},
                 {QStringLiteral("code"), code},
                 {QStringLiteral("type"), kind}};
    VESK_AWAIT_AS(const auto refused, refusalOf(api, QStringLiteral("/light/dispatch/v2?cmd=change"), std::move(get)));
    if (refused) throw MessageError(accountFormRefusalMessage(l10n, AccountFormRequest::Reset, kind, *refused));
    // The server has accepted the new password by now, so an error thrown by the sign-in does not
    // mean that the reset failed.
    VESK_AWAIT_AS(User user, requestSignIn(api, config, l10n, context, password, signInNameFor(phone.has_value(), identifier), std::nullopt));
    co_return user;
}

QCoro::Task<User> requestSignUp(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n, AppContext &context,
                                SignUpForm form) {
    const QString kind = form.isPhone ? kPhone : kEmail;
    if (form.identifier.isEmpty() || form.code.isEmpty() || form.password.isEmpty())
        failWith(l10n, {kind + QStringLiteral("_register_required_fields"), QStringLiteral("register_required_fields")});
    // The referral code is checked for its characters only; it may be empty and has no length rule
    // here.
    if (anyInvalid(config, {form.identifier, form.password, form.code, form.referral}))
        throw MessageError(l10n.translate(QStringLiteral("invalid_character")));
    checkLengths(l10n, kind, form.identifier, form.password, form.code);
    GetOptions get;
    get.query = {{QStringLiteral("name"), form.identifier}, {QStringLiteral("password"), form.password}};
    if (!form.referral.isEmpty()) get.query.emplace_back(QStringLiteral("invitation_code"), form.referral);
    // Cut to 200 first, so an over-long source is shortened where plainClipboardWord() alone would
    // drop it. An empty source passes the check and is still sent as an empty "src".
    if (const auto src = plainClipboardWord(QStringLiteral("source"), context.clipboardSource().left(kMaxClipboardWord)))
        get.query.emplace_back(QStringLiteral("src"), *src);
    get.query.insert(get.query.end(), {{QStringLiteral("code"), form.code}, {QStringLiteral("type"), kind}});
    if (form.newsletter) get.query.emplace_back(QStringLiteral("newsletter"), QStringLiteral("1"));
    // Not shortened beforehand: a channel of 201 characters is dropped and logged. It goes into
    // the channel field of the options, not into the query.
    if (form.channel && !form.channel->isEmpty()) get.channel = plainClipboardWord(QStringLiteral("channel"), *form.channel);
    VESK_AWAIT_AS(const auto refused, refusalOf(api, QStringLiteral("/light/dispatch/v2?cmd=signup_verify"), std::move(get)));
    if (refused) throw MessageError(accountFormRefusalMessage(l10n, AccountFormRequest::SignUp, kind, *refused));
    // The account exists by now, so an error from the sign-in does not mean that the sign-up
    // failed.
    VESK_AWAIT_AS(User user, requestSignIn(api, config, l10n, context, form.password, signInNameFor(form.isPhone, form.identifier),
                                           std::nullopt));
    co_return user;
}

} // namespace vesk
