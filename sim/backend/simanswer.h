#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace vesk::sim {

// One request as the endpoint families see it.
struct SimRequest {
    QByteArray method;
    QString target; // as received
    QString path;
    QUrlQuery query;
    QByteArray body;
    QJsonObject json; // the POST body, when it is a JSON object

    // A query value, percent-decoded; empty when missing.
    QString value(const QString &key) const { return query.queryItemValue(key, QUrl::FullyDecoded); }
    bool has(const QString &key) const { return query.hasQueryItem(key); }
    QString command() const { return value(QStringLiteral("cmd")); }
    // The key that faults and scripted reasons are filed under for this request.
    QString commandKey() const { return path + QStringLiteral("?cmd=") + command(); }
};

struct SimAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    bool hang = false; // accept and never answer
};

// Compact JSON: one line, no trailing line break.
QByteArray oneLine(const QJsonObject &object);
SimAnswer jsonAnswer(int status, const QJsonObject &object);
// {"status":"ok"} with the given fields added.
SimAnswer okAnswer(QJsonObject fields = {});
// The refusal of the raw-reply endpoints: 200 {"status":"fail","reason":...};
// without a reason the key is left out.
SimAnswer refusal(const std::optional<QString> &reason, QJsonObject fields = {});
// The refusal of the endpoints read in the normal mode, where only a status
// outside 2xx with an "error" map counts as a failure.
SimAnswer errorAnswer(int status, const std::optional<QString> &reason);

// "yyyy-MM-dd HH:mm:ss" in UTC, as the backend writes its dates.
QString serverDate(const QDateTime &time);
// A server date text (UTC when it names no zone); invalid when unreadable.
QDateTime parseServerDate(const QString &text);
// Replaces every text of the form "now", "now+2h" or "now-23h" (units s, m, h,
// d) by the server date of that moment, so that fixtures can be relative.
QJsonValue resolveRelativeTimes(const QJsonValue &value, const QDateTime &now);
// A relative or absolute date text as a moment; invalid when unreadable.
QDateTime parseTimeText(const QString &text, const QDateTime &now);

} // namespace vesk::sim
