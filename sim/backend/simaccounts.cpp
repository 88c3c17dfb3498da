/*
 * Answers the simulated backend's account requests. routeAccounts picks a handler by method, path
 * and, on the dispatch path, command. The handlers hold no state: accounts, sessions and device
 * entries are reached through backend.users(), scripted refusals through backend.takeReason(). A
 * scripted reason is asked for only after the token or credentials have passed, so a request
 * refused for those never reaches the script. Sign-in then applies the device limit and opens the
 * session last.
 */
#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"
#include "sim/backend/simusers.h"

#include <QJsonArray>

#include <variant>

namespace vesk::sim {

namespace {

const QString kDispatch = QStringLiteral("/light/dispatch/v2");

SimAnswer invalidToken() { return errorAnswer(401, QStringLiteral("invalid token")); }

// The checks that the account check and the sign-in share: the identifier,
// the password, a scripted refusal. Answers the account, or the refusal.
std::variant<QString, SimAnswer> checkCredentials(SimBackend &backend, const SimRequest &request) {
    // An empty account means that nobody has this name; the type changes only the wording of the
    // refusal.
    const QString account = backend.users().accountNamed(request.value(QStringLiteral("name")));
    if (account.isEmpty())
        return refusal(request.value(QStringLiteral("type")) == QLatin1String("phone") ? QStringLiteral("not found phone")
                                                                                        : QStringLiteral("not found"));
    const QString password = backend.users().record(account).value(QStringLiteral("password")).toString();
    // A record without a password refuses everyone; without the isEmpty test, a request with an
    // empty password would match it.
    if (password.isEmpty() || password != request.value(QStringLiteral("password")))
        return refusal(QStringLiteral("invalid user or password"));
    if (auto reason = backend.takeReason(request)) return refusal(*reason);
    return account;
}

// All device places taken, and none of them is this device's own.
bool atDeviceLimit(SimBackend &backend, const QString &account, const QString &device) {
    // A missing or zero limit means unlimited. With a limit of 3, two entries leave room and three
    // are full.
    const qint64 limit = backend.users().record(account).value(QStringLiteral("device_limit")).toInteger();
    const QJsonArray entries = backend.users().devices(account);
    if (limit <= 0 || entries.size() < limit) return false;
    // A full account still admits a device that already has an entry. An empty device id matches
    // no entry, so at the limit it is refused.
    for (const QJsonValue &e : entries)
        if (!device.isEmpty() && e.toObject().value(QStringLiteral("device")).toString() == device) return false;
    return true;
}

// Sends the account's device entries along with the refusal; signIn frees a place when it is given
// a tid.
SimAnswer deviceLimitRefusal(SimBackend &backend, const QString &account) {
    return refusal(QStringLiteral("invalid link"), {{QStringLiteral("tokens"), backend.users().devices(account)}});
}

SimAnswer status(SimBackend &backend, const SimRequest &request) {
    const QString token = request.value(QStringLiteral("token"));
    QJsonObject reply = backend.users().statusReply(token, request.value(QStringLiteral("devices")) == QLatin1String("1"));
    if (reply.isEmpty()) return refusal(QStringLiteral("invalid token"));
    // A scripted reason comes with the account, as "not time" and "not flow" do.
    if (auto reason = backend.takeReason(request)) {
        // The outer optional says that a reason is scripted, the inner one holds its text. A null
        // text still fails the status, but without any reason, even one that statusReply had set.
        reply.insert(QStringLiteral("status"), QStringLiteral("fail"));
        if (*reason) reply.insert(QStringLiteral("reason"), **reason);
        else reply.remove(QStringLiteral("reason"));
    }
    return jsonAnswer(200, reply);
}

// Runs signIn's checks without opening a session or removing an entry. It ignores tid, so a full
// account is refused here even where signIn could free a place.
SimAnswer checkAccount(SimBackend &backend, const SimRequest &request) {
    const auto checked = checkCredentials(backend, request);
    if (const auto *refused = std::get_if<SimAnswer>(&checked)) return *refused;
    const QString account = std::get<QString>(checked);
    if (atDeviceLimit(backend, account, request.value(QStringLiteral("device")))) return deviceLimitRefusal(backend, account);
    return okAnswer();
}

SimAnswer signIn(SimBackend &backend, const SimRequest &request) {
    const auto checked = checkCredentials(backend, request);
    if (const auto *refused = std::get_if<SimAnswer>(&checked)) return *refused;
    const QString account = std::get<QString>(checked);
    // A chosen entry gives its place to this device.
    const QString tid = request.value(QStringLiteral("tid"));
    // Has to run before the limit check: with a limit of 3 and three entries, the removal leaves
    // two and the sign-in passes. The result is ignored, so if nothing was removed the limit check
    // decides.
    if (!tid.isEmpty()) backend.users().removeEntry(account, tid.toLongLong(nullptr, 10));
    const QString device = request.value(QStringLiteral("device"));
    if (atDeviceLimit(backend, account, device)) return deviceLimitRefusal(backend, account);
    QJsonObject entry{{QStringLiteral("device"), device}, {QStringLiteral("platform"), request.value(QStringLiteral("platform"))},
                      {QStringLiteral("last_used"), serverDate(backend.now())}};
    for (const char *key : {"device_name", "device_model", "device_os_version"})
        entry.insert(QLatin1String(key), request.value(QLatin1String(key)));
    const QString token = backend.users().openSession(account, entry);
    return jsonAnswer(200, backend.users().statusReply(token, true));
}

// The token identifies the caller and tid the entry to remove, looked up only within the caller's
// own account.
SimAnswer deleteDeviceToken(SimBackend &backend, const SimRequest &request) {
    const QString token = request.value(QStringLiteral("token"));
    const auto session = backend.users().session(token);
    if (!session) return invalidToken();
    if (auto reason = backend.takeReason(request)) return errorAnswer(400, *reason);
    bool ok = false;
    const qint64 tid = request.value(QStringLiteral("tid")).toLongLong(&ok, 10);
    // A tid that isn't a number and one that removes nothing get the same 404.
    if (!ok || !backend.users().removeEntry(session->account, tid)) return errorAnswer(404, QStringLiteral("not found"));
    // Uses the session fetched before the removal, as the entry removed may be the caller's own.
    return okAnswer({{QStringLiteral("data"), backend.users().statusReply(*session, token, true)}});
}

// The uid is compared as text, so a stored number 42 matches the request's "42".
SimAnswer deleteAccount(SimBackend &backend, const SimRequest &request) {
    const QString account = requestAccount(backend, request);
    if (account.isEmpty()) return invalidToken();
    // The uid only names the account; the token decides whose it is.
    if (backend.users().user(account).value(QStringLiteral("uid")).toVariant().toString() != request.value(QStringLiteral("uid")))
        return errorAnswer(403, QStringLiteral("forbidden"));
    if (auto reason = backend.takeReason(request)) return errorAnswer(400, *reason);
    backend.users().removeAccount(account);
    return okAnswer();
}

SimAnswer switchPlan(SimBackend &backend, const SimRequest &request) {
    const QString token = request.value(QStringLiteral("token"));
    const QString account = requestAccount(backend, request);
    if (account.isEmpty()) return invalidToken();
    if (auto reason = backend.takeReason(request)) return errorAnswer(400, *reason);
    const QString oid = request.value(QStringLiteral("oid"));
    for (const QJsonValue &v : backend.users().accesses(account)) {
        const QJsonObject order = v.toObject();
        // An empty oid never matches, not even an order that lacks one. The state is compared
        // without regard to case, so "Enable" counts too.
        if (oid.isEmpty() || order.value(QStringLiteral("oid")).toString() != oid ||
            order.value(QStringLiteral("state")).toString().toLower() != QLatin1String("enable"))
            continue;
        QJsonObject user = backend.users().user(account);
        user.insert(QStringLiteral("oid"), oid);
        user.insert(QStringLiteral("access"), QJsonObject{{QStringLiteral("type"), order.value(QStringLiteral("type"))}});
        // An order without an end leaves the user's previous endtime in place.
        if (order.contains(QStringLiteral("end"))) user.insert(QStringLiteral("endtime"), order.value(QStringLiteral("end")));
        // Stores the changed copy before statusReply is called, so the reply is built after the
        // switch.
        backend.users().setUser(account, user);
        return okAnswer({{QStringLiteral("data"), backend.users().statusReply(token, true)}});
    }
    return errorAnswer(400, QStringLiteral("not found order"));
}

} // namespace

std::optional<SimAnswer> routeAccounts(SimBackend &backend, const SimRequest &request) {
    // A POST is matched against the register path alone, which stores nothing; a POST to any other
    // path, dispatch included, yields nullopt.
    if (request.method == "POST") {
        if (request.path == QLatin1String("/api/v2/device/register")) return okAnswer();
        return std::nullopt;
    }
    if (request.path == kDispatch) {
        const QString cmd = request.command();
        if (cmd == QLatin1String("status")) return status(backend, request);
        if (cmd == QLatin1String("catuser")) return checkAccount(backend, request);
        if (cmd == QLatin1String("signin")) return signIn(backend, request);
        return std::nullopt;
    }
    if (request.path == QLatin1String("/api/app/user/token/delete")) return deleteDeviceToken(backend, request);
    if (request.path == QLatin1String("/api/app/user/delete")) return deleteAccount(backend, request);
    if (request.path == QLatin1String("/api/app/user_plan/switch")) return switchPlan(backend, request);
    return std::nullopt;
}

} // namespace vesk::sim
