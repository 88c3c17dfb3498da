#include "sim/backend/simaccounts.h"

#include "sim/backend/simbackend.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vesk::sim {

namespace {

QByteArray oneLine(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

QByteArray fail(const QString &reason) {
    return oneLine({{QStringLiteral("status"), QStringLiteral("fail")}, {QStringLiteral("reason"), reason}});
}

std::optional<QJsonObject> userOf(SimBackend &backend, const QString &token) {
    if (token.isEmpty()) return std::nullopt;
    const QJsonObject users = backend.fixtureObject(QStringLiteral("users"));
    const QJsonValue v = users.value(token);
    if (!v.isObject()) return std::nullopt;
    return v.toObject();
}

} // namespace

std::optional<std::pair<int, QByteArray>> routeAccounts(SimBackend &backend, const QByteArray &method, const QString &path,
                                                        const QUrlQuery &query, const QByteArray &body, bool signatureOk) {
    const QString cmd = query.queryItemValue(QStringLiteral("cmd"));
    const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    if (method == "GET" && path == QLatin1String("/light/dispatch/v2")) {
        if (cmd == QLatin1String("status")) {
            if (!signatureOk) return std::pair{403, fail(QStringLiteral("invalid sign"))};
            const auto user = userOf(backend, token);
            if (!user) return std::pair{200, fail(QStringLiteral("invalid token"))};
            QJsonObject answer = user->value(QStringLiteral("status")).toObject();
            QJsonObject t = answer.value(QStringLiteral("token")).toObject();
            t.insert(QStringLiteral("token"), token);
            answer.insert(QStringLiteral("token"), t);
            if (query.queryItemValue(QStringLiteral("devices")) != QLatin1String("1")) answer.remove(QStringLiteral("tokens"));
            return std::pair{200, oneLine(answer)};
        }
        if (cmd == QLatin1String("accesses")) {
            if (!signatureOk) return std::pair{403, fail(QStringLiteral("invalid sign"))};
            const auto user = userOf(backend, token);
            if (!user) return std::pair{200, fail(QStringLiteral("invalid token"))};
            return std::pair{200, oneLine({{QStringLiteral("status"), QStringLiteral("ok")},
                                           {QStringLiteral("accesses"), user->value(QStringLiteral("accesses")).toArray()}})};
        }
        if (cmd == QLatin1String("price")) {
            if (!signatureOk) return std::pair{403, fail(QStringLiteral("invalid sign"))};
            // Prices are public: a missing token is fine, a wrong one is not.
            if (!token.isEmpty() && !userOf(backend, token)) return std::pair{200, fail(QStringLiteral("invalid token"))};
            const QJsonObject prices = backend.fixtureObject(QStringLiteral("prices"));
            const QString m = query.queryItemValue(QStringLiteral("method"));
            QJsonArray list;
            for (const QJsonValue &p : prices.value(QStringLiteral("prices")).toArray()) {
                const bool point = p.toObject().value(QStringLiteral("method")).toString() == QLatin1String("point");
                if (m.isEmpty() || (m == QLatin1String("point")) == point) list.append(p);
            }
            return std::pair{200, oneLine({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("prices"), list}})};
        }
        return std::nullopt;
    }
    if (method == "GET" && path == QLatin1String("/api/app/user/token/delete")) {
        if (!signatureOk) return std::pair{403, fail(QStringLiteral("invalid sign"))};
        const auto user = userOf(backend, token);
        if (!user) return std::pair{200, oneLine({{QStringLiteral("error"), QJsonObject{{QStringLiteral("reason"), QStringLiteral("invalid token")}, {QStringLiteral("message"), QStringLiteral("invalid token")}}}})};
        QJsonObject status = user->value(QStringLiteral("status")).toObject();
        const QString tid = query.queryItemValue(QStringLiteral("tid"));
        QJsonArray kept;
        for (const QJsonValue &d : status.value(QStringLiteral("tokens")).toArray())
            if (QString::number(d.toObject().value(QStringLiteral("id")).toInteger()) != tid) kept.append(d);
        status.insert(QStringLiteral("tokens"), kept);
        return std::pair{200, oneLine({{QStringLiteral("status"), QStringLiteral("ok")}, {QStringLiteral("data"), status}})};
    }
    if (method == "POST" && path == QLatin1String("/api/v2/device/register")) {
        if (!signatureOk) return std::pair{403, fail(QStringLiteral("invalid sign"))};
        return std::pair{200, oneLine({{QStringLiteral("status"), QStringLiteral("ok")}})};
    }
    if (method == "POST" && path == QLatin1String("/api/v3/guest/get")) {
        // Sent unsigned: the body carries the tunnel core's own sign.
        const QJsonObject request = QJsonDocument::fromJson(body).object();
        if (request.value(QStringLiteral("sign")).toString().isEmpty())
            return std::pair{200, fail(QStringLiteral("invalid sign"))};
        return std::pair{200, oneLine(backend.fixtureObject(QStringLiteral("guest")))};
    }
    return std::nullopt;
}

} // namespace vesk::sim
