/*
 * Builds the JSON answers that the endpoint families return and converts between moments and date
 * texts. The ok, refusal and error builders end in jsonAnswer, which pairs a status with a compact
 * body. A text such as "now-23h" is tried against one shared pattern; when it does not match,
 * parseTimeText reads it as an absolute date and resolveRelativeTimes leaves it as it was. The
 * caller passes in the current moment, so the texts of one fixture resolve against the same
 * instant.
 */
#include "sim/backend/simanswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vesk::sim {

QByteArray oneLine(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

SimAnswer jsonAnswer(int status, const QJsonObject &object) { return SimAnswer{status, oneLine(object)}; }

SimAnswer okAnswer(QJsonObject fields) {
    fields.insert(QStringLiteral("status"), QStringLiteral("ok"));
    return jsonAnswer(200, fields);
}

SimAnswer refusal(const std::optional<QString> &reason, QJsonObject fields) {
    // Inserted after the caller's fields, so a "status" among them is overwritten.
    fields.insert(QStringLiteral("status"), QStringLiteral("fail"));
    if (reason) fields.insert(QStringLiteral("reason"), *reason);
    return jsonAnswer(200, fields);
}

SimAnswer errorAnswer(int status, const std::optional<QString> &reason) {
    QJsonObject error{{QStringLiteral("code"), status}};
    if (reason) {
        error.insert(QStringLiteral("reason"), *reason);
        error.insert(QStringLiteral("message"), *reason);
    }
    return jsonAnswer(status, {{QStringLiteral("error"), error}});
}

QString serverDate(const QDateTime &time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QDateTime parseServerDate(const QString &text) {
    QString t = text.trimmed();
    // Turns "2024-05-01 10:00:00" into the ISO form with a T. The size check keeps at(10) in range
    // for a bare date.
    if (t.size() > 10 && t.at(10) == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) return {};
    // A text without a zone is UTC: Qt would take it as local time.
    if (d.timeSpec() == Qt::LocalTime) d.setTimeSpec(Qt::UTC);
    return d.toUTC();
}

namespace {

const QRegularExpression &relativePattern() {
    // Nine digits at most keep the largest offset, 999999999 days in seconds, well inside 64 bits.
    static const QRegularExpression pattern(QStringLiteral("\\Anow(?:([+-])(\\d{1,9})([smhd]))?\\z"));
    return pattern;
}

std::optional<QDateTime> relativeTime(const QString &text, const QDateTime &now) {
    const QRegularExpressionMatch m = relativePattern().match(text);
    if (!m.hasMatch()) return std::nullopt;
    if (m.captured(1).isEmpty()) return now;
    qint64 seconds = m.captured(2).toLongLong(nullptr, 10);
    // The pattern ties the unit to the sign, so once a sign is captured at(0) has a character.
    switch (m.captured(3).at(0).toLatin1()) {
    case 'm': seconds *= 60; break;
    case 'h': seconds *= 3600; break;
    case 'd': seconds *= 86400; break;
    default: break;
    }
    return now.addSecs(m.captured(1) == QLatin1String("-") ? -seconds : seconds);
}

} // namespace

QDateTime parseTimeText(const QString &text, const QDateTime &now) {
    if (auto relative = relativeTime(text, now)) return relative->toUTC();
    return parseServerDate(text);
}

// Rebuilds arrays and objects recursively; object keys stay untouched even when they read "now".
QJsonValue resolveRelativeTimes(const QJsonValue &value, const QDateTime &now) {
    if (value.isString()) {
        if (auto relative = relativeTime(value.toString(), now)) return serverDate(*relative);
        return value;
    }
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray()) out.append(resolveRelativeTimes(item, now));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject in = value.toObject();
        for (auto it = in.begin(); it != in.end(); ++it) out.insert(it.key(), resolveRelativeTimes(it.value(), now));
        return out;
    }
    return value;
}

} // namespace vesk::sim
