/*
 * Sends the two login requests, the account check and the sign-in itself, through one shared GET
 * helper. Both turn the typed identifier into the form and kind the backend gets, refuse empty
 * fields before anything is sent, and read the reply's status. Failures leave as exceptions:
 * ApiError for an error the client reports, MessageError for text the user can read.
 */
#include "app/account/signinrequests.h"

#include "app/account/accounterrors.h"
#include "app/account/loginrules.h"
#include "app/account/validators.h"
#include "app/backend/apiclient.h"
#include "app/backend/apierror.h"
#include "app/foundation/appcontext.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/localisationcontroller.h"

namespace vesk {

namespace {

using Query = std::vector<std::pair<QString, QString>>;

// Throws on an "error" entry, so callers only have to look at status and reason. The command
// becomes part of the path, while query values are percent-encoded one by one by the client: a
// password holding "&" or "=" stays a single value.
QCoro::Task<QVariantMap> dispatch(ApiClient &api, QString command, Query query) {
    GetOptions get;
    get.rawBody = true;
    get.query = std::move(query);
    VESK_AWAIT_AS(const QVariantMap reply, api.sendGetRequest(QStringLiteral("/light/dispatch/v2?cmd=") + command, get));
    if (reply.contains(QStringLiteral("error"))) throw ApiError(reply.value(QStringLiteral("error")));
    co_return reply;
}

} // namespace

// The strings are held by value because the coroutine outlives the call expression; the referenced
// objects must stay alive until it ends.
QCoro::Task<QVariantList> checkAccount(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n,
                                       QString password, QString identifier) {
    const LoginIdentifier id = loginIdentifier(config, identifier);
    // The password is not trimmed, so one made of spaces counts as given.
    if (id.sent.isEmpty() || identifier.trimmed().isEmpty() || password.isEmpty())
        throw MessageError(loginRequiredFieldsMessage(l10n, id.kind));
    // Tests the text as typed, not the form that is sent. With the built-in pattern "a#b" is
    // refused here.
    if (hasInvalidCharacters(config, identifier) || hasInvalidCharacters(config, password))
        throw MessageError(l10n.translate(QStringLiteral("invalid_character")));
    // The path carries the password: it is never written to the log.
    Query query{{QStringLiteral("name"), id.sent}, {QStringLiteral("password"), password}, {QStringLiteral("type"), id.kind}};
    VESK_AWAIT_AS(const QVariantMap reply, dispatch(api, QStringLiteral("catuser"), std::move(query)));
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return QVariantList{};
    const std::optional<QString> reason = jsonTextForm(reply.value(QStringLiteral("reason")));
    if (reason == QStringLiteral("invalid link")) {
        const QVariant tokens = reply.value(QStringLiteral("tokens"));
        // An empty list would tell the caller to go on, so it is not returned for a refusal;
        // without entries to replace, the refusal message below is thrown instead.
        if (tokens.typeId() == QMetaType::QVariantList && !tokens.toList().isEmpty()) co_return tokens.toList();
    }
    throw MessageError(loginRefusalMessage(l10n, id.kind, reason));
}

QCoro::Task<User> requestSignIn(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n,
                                AppContext &context, QString password, QString identifier, std::optional<QString> tid) {
    const LoginIdentifier id = loginIdentifier(config, identifier);
    if (identifier.trimmed().isEmpty() || password.isEmpty()) throw MessageError(loginRequiredFieldsMessage(l10n, id.kind));
    Query query{{QStringLiteral("name"), id.sent}, {QStringLiteral("password"), password}};
    // An empty tid counts as none, and the sign-in then names no entry to replace.
    if (tid && !tid->isEmpty()) query.emplace_back(QStringLiteral("tid"), *tid);
    query.insert(query.end(), {{QStringLiteral("device_model"), context.deviceModel()},
                               {QStringLiteral("device_name"), context.deviceName()},
                               {QStringLiteral("device_os_version"), context.osVersion()},
                               {QStringLiteral("type"), id.kind}});
    VESK_AWAIT_AS(const QVariantMap reply, dispatch(api, QStringLiteral("signin"), std::move(query)));
    // The user is parsed from the whole reply, not from an entry inside it.
    if (reply.value(QStringLiteral("status")).toString() == QLatin1String("ok")) co_return parseUserStatus(reply);
    // Here every status but "ok" ends in a message, "invalid link" included; only checkAccount
    // hands back device entries.
    throw MessageError(loginRefusalMessage(l10n, id.kind, jsonTextForm(reply.value(QStringLiteral("reason")))));
}

} // namespace vesk
