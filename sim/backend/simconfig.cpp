/*
 * Answers config, heartbeat, translation and domain-report requests from fixtures, with scripted
 * values laid over the config fixture. routeConfig picks the answer by method and path, and
 * returns nullopt for a request it does not serve. A config request goes through configAnswer,
 * which merges the script into a copy of the fixture on each call; configValue looks up a single
 * key with the same precedence, script before fixture.
 */
#include "sim/backend/simbackend.h"
#include "sim/backend/simroutes.h"

namespace vesk::sim {

QJsonObject SimBackend::configAnswer() const {
    QJsonObject answer = fixture(QStringLiteral("config"));
    // With nothing scripted the fixture goes out as loaded, without an added "kv" object.
    if (m_script.configValues.isEmpty() && !m_script.update && m_script.lastModified.isEmpty()) return answer;
    QJsonObject constants = answer.value(QStringLiteral("const")).toObject();
    QJsonObject kv = constants.value(QStringLiteral("kv")).toObject();
    for (auto it = m_script.configValues.begin(); it != m_script.configValues.end(); ++it) {
        // A key scripted without a value is deleted from the answer, while a key that was never
        // scripted keeps its fixture value.
        if (it.value()) kv.insert(it.key(), *it.value());
        else kv.remove(it.key());
    }
    // toObject() gave copies, so each edited object has to be put back into its parent.
    constants.insert(QStringLiteral("kv"), kv);
    if (m_script.update) constants.insert(QStringLiteral("update"), *m_script.update);
    answer.insert(QStringLiteral("const"), constants);
    if (!m_script.lastModified.isEmpty()) {
        QJsonObject times = answer.value(QStringLiteral("last_modified")).toObject();
        for (auto it = m_script.lastModified.begin(); it != m_script.lastModified.end(); ++it) times.insert(it.key(), it.value());
        answer.insert(QStringLiteral("last_modified"), times);
    }
    return answer;
}

std::optional<QString> SimBackend::configValue(const QString &key) const {
    const auto scripted = m_script.configValues.constFind(key);
    // A key scripted as removed is found here too and yields nullopt, with no fallback to the
    // fixture.
    if (scripted != m_script.configValues.constEnd()) return *scripted;
    const QJsonValue v = fixture(QStringLiteral("config")).value(QStringLiteral("const")).toObject().value(QStringLiteral("kv")).toObject().value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // QJsonValue::toString() would turn the number 5 into an empty string; going through QVariant
    // gives "5".
    return v.isString() ? v.toString() : v.toVariant().toString();
}

std::optional<SimAnswer> routeConfig(SimBackend &backend, const SimRequest &request) {
    if (request.method == "POST") {
        if (request.path == QLatin1String("/api/v2/domain/report"))
            return jsonAnswer(200, backend.fixtureObject(QStringLiteral("domain-report")));
        return std::nullopt;
    }
    if (request.path == QLatin1String("/light/link")) return jsonAnswer(200, backend.fixtureObject(QStringLiteral("heartbeat")));
    if (request.path == QLatin1String("/light/dispatch/v2") && request.command() == QLatin1String("const"))
        return jsonAnswer(200, backend.configAnswer());
    if (request.path == QLatin1String("/api/all/translation")) {
        QJsonObject answer = backend.fixtureObject(QStringLiteral("translation-") + request.value(QStringLiteral("lang")));
        if (answer.isEmpty()) answer = backend.fixtureObject(QStringLiteral("translation-en"));
        return jsonAnswer(200, answer);
    }
    return std::nullopt;
}

} // namespace vesk::sim
