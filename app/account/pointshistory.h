#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace vesk {

class ApiClient;

// One entry of the points history completed for the table: "date" (the local
// time of "created", absent when unreadable), "activity" (a text key by
// "type") and "activityItem" (what fills the key's {{item}}: the plain
// description, or the name its JSON form gives for the language lang). A
// description that is not readable JSON gives no item; the entry stays.
QVariantMap parsePointsHistoryItem(QVariantMap entry, const QString &lang);

// The table's order: newest first, undated entries last (equal among
// themselves, so a stable sort keeps their order).
bool comparePointsHistoryItems(const QVariantMap &a, const QVariantMap &b);

// GET of the points exchange (raw reply): the reply when its "status" is
// "ok"; throws MessageError with the server's "reason" as sent, or ApiError.
QCoro::Task<QVariantMap> fetchPointsExchange(ApiClient &api, QString token, QString pid);
// GET of the points history: the reply's "data"; throws ApiError.
QCoro::Task<QVariantMap> fetchPointsHistory(ApiClient &api, QString token);

} // namespace vesk
