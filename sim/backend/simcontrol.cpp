/*
 * Lets a test steer the simulated backend over HTTP, through paths under "/__sim/". routeControl
 * strips the prefix, answers the GET queries itself and passes the parsed POST body to routePost,
 * which calls the backend's setters directly or through the script helpers. A path outside the
 * prefix yields nullopt, so other routes can have it; a path inside it gets an answer in every
 * case, 404 for an unknown command. Commands that check their input answer 400 with a reason.
 */
#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk::sim {

namespace {

SimAnswer controlFailure(const QString &reason) { return jsonAnswer(400, {{QStringLiteral("status"), QStringLiteral("fail")}, {QStringLiteral("reason"), reason}}); }

// Turns JSON null or an absent key into nullopt, which stays distinct from an empty string. Other
// values that are not strings go through QVariant, so true becomes "true" and 5 becomes "5".
std::optional<QString> textOrNone(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined()) return std::nullopt;
    return v.isString() ? v.toString() : v.toVariant().toString();
}

SimAnswer scriptFault(SimBackend &backend, const QJsonObject &o) {
    Fault fault;
    // Absent keys take the defaults of the JSON conversions: 0 for status and delay, false for the
    // flags.
    fault.status = o.value(QStringLiteral("status")).toInt();
    fault.delayMs = o.value(QStringLiteral("delay")).toInt();
    fault.hang = o.value(QStringLiteral("hang")).toBool();
    fault.garbage = o.value(QStringLiteral("garbage")).toBool();
    fault.close = o.value(QStringLiteral("close")).toBool();
    fault.cut = o.value(QStringLiteral("cut")).toBool();
    // An absent "times" becomes -1 and not 0, so it can be told from an explicit 0.
    fault.times = o.value(QStringLiteral("times")).toInt(-1);
    // Body and content type are assigned only when their key is present: an absent key leaves the
    // default of Fault in place, while an empty string replaces it.
    if (o.contains(QStringLiteral("body"))) fault.body = o.value(QStringLiteral("body")).toString().toUtf8();
    if (o.contains(QStringLiteral("contentType"))) fault.contentType = o.value(QStringLiteral("contentType")).toString().toLatin1();
    backend.setFault(o.value(QStringLiteral("path")).toString(), fault);
    return okAnswer();
}

SimAnswer scriptConfig(SimBackend &backend, const QJsonObject &o) {
    const QJsonObject kv = o.value(QStringLiteral("kv")).toObject();
    // A null value is passed as nullopt, so {"a": null} and {"a": ""} reach the backend as
    // different requests.
    for (auto it = kv.begin(); it != kv.end(); ++it) backend.setConfigValue(it.key(), textOrNone(it.value()));
    // Only an object is passed on; an absent or null "update" leaves the block as it was.
    if (o.value(QStringLiteral("update")).isObject()) backend.setUpdateBlock(o.value(QStringLiteral("update")).toObject());
    // "now" and "now+1h" stand for times relative to the backend's clock.
    const QJsonObject times = resolveRelativeTimes(o.value(QStringLiteral("last_modified")), backend.now()).toObject();
    for (auto it = times.begin(); it != times.end(); ++it) backend.setLastModified(it.key(), it.value().toString());
    return okAnswer();
}

SimAnswer scriptFeed(SimBackend &backend, const QJsonObject &o) {
    const QString kind = o.value(QStringLiteral("kind")).toString();
    const QString lang = o.value(QStringLiteral("lang")).toString();
    if (kind.isEmpty() || lang.isEmpty()) return controlFailure(QStringLiteral("kind and lang needed"));
    // Text under "data" is handed on unparsed, so it need not be valid JSON. Without it the items
    // array is used, and a missing array counts as an empty list.
    if (o.value(QStringLiteral("data")).isString()) backend.setFeedData(kind, lang, o.value(QStringLiteral("data")).toString());
    else backend.setFeed(kind, lang, o.value(QStringLiteral("items")).toArray());
    return okAnswer();
}

SimAnswer scriptAccessPayTime(SimBackend &backend, const QJsonObject &o) {
    // The time is parsed against the backend's clock and checked before the order is looked up, so
    // a request with both wrong reports "bad paytime" and changes nothing.
    const QDateTime time = parseTimeText(o.value(QStringLiteral("paytime")).toString(), backend.now());
    if (!time.isValid()) return controlFailure(QStringLiteral("bad paytime"));
    if (!backend.setAccessPayTime(o.value(QStringLiteral("token")).toString(), o.value(QStringLiteral("oid")).toString(), time))
        return controlFailure(QStringLiteral("no such order"));
    return okAnswer();
}

// Runs the command named by the rest of the path. nullopt means the name is unknown, which
// routeControl turns into 404; a known command that refuses its input still returns an answer.
std::optional<SimAnswer> routePost(SimBackend &backend, const QString &what, const QJsonObject &o) {
    if (what == QLatin1String("fault")) return scriptFault(backend, o);
    if (what == QLatin1String("clear")) {
        backend.clearFaults();
        return okAnswer();
    }
    if (what == QLatin1String("reset")) {
        backend.resetScript();
        return okAnswer();
    }
    if (what == QLatin1String("config")) return scriptConfig(backend, o);
    if (what == QLatin1String("reason")) {
        // A missing or null "reason" is passed as nullopt, and a missing "times" as -1, as for
        // faults.
        backend.setReason(o.value(QStringLiteral("path")).toString(), textOrNone(o.value(QStringLiteral("reason"))),
                          o.value(QStringLiteral("times")).toInt(-1));
        return okAnswer();
    }
    if (what == QLatin1String("fixture")) {
        const QString name = o.value(QStringLiteral("name")).toString();
        // The answer has to be an object but may be an empty one: {} passes the check, while an
        // array or a string does not.
        if (name.isEmpty() || !o.value(QStringLiteral("answer")).isObject()) return controlFailure(QStringLiteral("name and answer needed"));
        backend.setFixture(name, o.value(QStringLiteral("answer")).toObject());
        return okAnswer();
    }
    if (what == QLatin1String("feed")) return scriptFeed(backend, o);
    if (what == QLatin1String("guest")) {
        backend.setGuestProperties(o.value(QStringLiteral("security_version")).toString(), o.value(QStringLiteral("sign")).toString());
        return okAnswer();
    }
    if (what == QLatin1String("user")) {
        if (!backend.setUserRecord(o.value(QStringLiteral("token")).toString(), o.value(QStringLiteral("record")).toObject()))
            return controlFailure(QStringLiteral("no such account"));
        return okAnswer();
    }
    if (what == QLatin1String("access")) return scriptAccessPayTime(backend, o);
    // Only the prefix is cut from the path, so a command name can hold a slash:
    // "/__sim/order/paid" arrives here as "order/paid".
    if (what == QLatin1String("order/paid")) {
        if (!backend.markOrderPaid(o.value(QStringLiteral("oid")).toString())) return controlFailure(QStringLiteral("no such pending order"));
        return okAnswer();
    }
    return std::nullopt;
}

} // namespace

std::optional<SimAnswer> routeControl(SimBackend &backend, const SimRequest &request) {
    static const QString prefix = QStringLiteral("/__sim/");
    if (!request.path.startsWith(prefix)) return std::nullopt;
    const QString what = request.path.mid(prefix.size());
    if (request.method == "GET") {
        if (what == QLatin1String("codes")) {
            QJsonObject codes;
            for (auto it = backend.script().codes.begin(); it != backend.script().codes.end(); ++it) codes.insert(it.key(), it.value());
            return okAnswer({{QStringLiteral("codes"), codes}});
        }
        if (what == QLatin1String("user")) {
            const QJsonObject record = backend.userRecord(request.value(QStringLiteral("token")));
            // An empty record is taken to mean that no account has this token.
            if (record.isEmpty()) return controlFailure(QStringLiteral("no such account"));
            return okAnswer({{QStringLiteral("record"), record}});
        }
    } else if (request.method == "POST") {
        const QJsonDocument doc = QJsonDocument::fromJson(request.body);
        // An empty body is let through because commands such as clear and reset need no arguments;
        // doc.object() is then an empty object. A body that holds an array is refused just like
        // one that does not parse.
        if (!request.body.isEmpty() && !doc.isObject()) return controlFailure(QStringLiteral("bad body"));
        if (auto answer = routePost(backend, what, doc.object())) return answer;
    }
    // Unknown GET and POST names and all other methods end here.
    return jsonAnswer(404, {{QStringLiteral("status"), QStringLiteral("fail")}, {QStringLiteral("reason"), QStringLiteral("not found")}});
}

} // namespace vesk::sim
