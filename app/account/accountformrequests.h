#pragma once
#include "app/foundation/user.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vesk {

class ApiClient;
class AppContext;
class ConfigValues;
class LocalisationController;

// The request a server reason answers; the same reason reads differently
// for each.
enum class AccountFormRequest { Code, SignUp, Reset };

// The message of a refused code, sign-up or reset request: a known reason
// through the translation tables (kind-specific key first), any other reason
// as the server sent it; none without a reason.
std::optional<QString> accountFormRefusalMessage(const LocalisationController &l10n, AccountFormRequest request,
                                                 const QString &kind, const std::optional<QString> &reason);

// A phone number as these requests send it: with its dial code, digits
// only. A number typed with "+" keeps its own dial code; others take the
// configured prefix. None when the text is no phone number.
std::optional<QString> phoneRequestName(const ConfigValues &config, const QString &identifier);
// What a sign-in after the form is given for a sent name: a phone number
// with its "+", so that it is not prefixed a second time.
QString signInNameFor(bool isPhone, const QString &sentName);

// A clipboard value fit for a request: letters, digits, "_", "." and "-"
// only (the empty text too), at most 200; none otherwise, logged by key.
std::optional<QString> plainClipboardWord(const QString &key, const QString &value);

// Asks the backend to mail or text a code ("register" or "pass_set"). Fails
// with a MessageError (readable text, or the kept reason) or an ApiError.
QCoro::Task<> requestVerificationCode(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n, bool isPhone,
                                      QString type, QString identifier);

struct SignUpForm {
    std::optional<QString> channel; // the launch parameter "channel"
    QString code;
    QString referral;
    bool isPhone = false;
    bool newsletter = false;
    QString password;
    QString identifier; // a phone number as its international digits
};

// Creates the account, then signs in with it; yields the signed-in user.
QCoro::Task<User> requestSignUp(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n, AppContext &context,
                                SignUpForm form);
// Sets a new password with the code, then signs in with it.
QCoro::Task<User> requestPasswordReset(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n,
                                       AppContext &context, QString code, QString password, QString identifier);

} // namespace vesk
