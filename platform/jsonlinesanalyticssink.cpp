/*
 * Turns analytics calls into compact JSON lines and appends them to the file at m_path. Each line
 * is fixed text joined with fragments from json(), which quotes and escapes the names and values.
 * Defaults are held in m_defaults and written beside the parameters of each event, so a change
 * shows only in events logged after it.
 */
#include "platform/jsonlinesanalyticssink.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace vesk {

namespace {
QByteArray json(const QJsonValue &value) {
    // QJsonDocument only serialises containers; wrap and cut the brackets.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // The string a is wrapped as ["a"]; without its first and last byte, "a" remains.
    return wrapped.mid(1, wrapped.size() - 2);
}

QJsonObject presentOnly(const QVariantMap &params) {
    QJsonObject out;
    for (auto it = params.begin(); it != params.end(); ++it)
        if (!it.value().isNull()) out.insert(it.key(), QJsonValue::fromVariant(it.value()));
    return out;
}
} // namespace

JsonLinesAnalyticsSink::JsonLinesAnalyticsSink(QString path) : m_path(std::move(path)) {}

QString JsonLinesAnalyticsSink::pathFromEnvironment() { return qEnvironmentVariable("VESK_ANALYTICS_LOG"); }

void JsonLinesAnalyticsSink::append(const QByteArray &line) {
    if (m_path.isEmpty()) return;
    QFile f(m_path);
    // Opened anew for each line and closed on return, so nothing stays buffered between calls. If
    // opening fails, the line is dropped and the caller is not told.
    if (!f.open(QIODevice::Append | QIODevice::WriteOnly)) return;
    f.write(line + '\n');
}

void JsonLinesAnalyticsSink::initialise(const QVariantMap &) {}

void JsonLinesAnalyticsSink::logEvent(const QString &name, const QVariantMap &params) {
    // Parameters and defaults are not merged: a key present in both appears in both objects.
    append("{\"event\":" + json(name) + ",\"params\":" + json(presentOnly(params)) + ",\"defaults\":" +
           json(QJsonObject::fromVariantMap(m_defaults)) + "}");
}

void JsonLinesAnalyticsSink::setDefaultEventParameters(const QVariantMap &params) {
    for (auto it = params.begin(); it != params.end(); ++it) {
        // A null removes its default: {a: 1} followed by {a: null, b: 2} leaves only b.
        if (it.value().isNull())
            m_defaults.remove(it.key());
        else
            m_defaults.insert(it.key(), it.value());
    }
    // Logs this call's own parameters, removals included, not the resulting m_defaults.
    QJsonObject all;
    for (auto it = params.begin(); it != params.end(); ++it) all.insert(it.key(), QJsonValue::fromVariant(it.value()));
    append("{\"default_event_parameters\":" + json(all) + "}");
}

void JsonLinesAnalyticsSink::setUserProperty(const QString &name, const QVariant &value) {
    append("{\"user_property\":" + json(name) + ",\"value\":" + json(QJsonValue::fromVariant(value)) + "}");
}

void JsonLinesAnalyticsSink::setUserId(const QVariant &id) {
    append("{\"user_id\":" + json(QJsonValue::fromVariant(id)) + "}");
}

void JsonLinesAnalyticsSink::logScreenView(const QString &screenName) {
    logEvent(QStringLiteral("screen_view"), {{QStringLiteral("screen_name"), screenName}});
}

void JsonLinesAnalyticsSink::setSessionTimeout(int seconds) {
    append("{\"session_timeout\":" + QByteArray::number(seconds) + "}");
}

} // namespace vesk
