#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace vesk::sim {

// The backend's side of request signing, written apart from the client's so
// that each checks the other.
QString simSubstitute(QString text, const QString &table);
QString simMd5(const QString &text);
// A GET target whose query ends in "sign=" and the digest of everything before.
bool verifyGetSignature(const QString &target, const QString &table);
// A POST body with "sign": version 2 over the sorted JSON text with
// substitution, version 3 over sorted key=value pairs without it.
bool verifyPostSignature(const QJsonObject &body, int version, const QString &table);
// Sorted compact JSON with minimal escaping.
QString simSortedJson(const QJsonValue &value);

} // namespace vesk::sim
