#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace vesk {

class ApiClient;

// GET of the daily check-in: the raw reply when the backend accepted it;
// otherwise throws MessageError (the server's reason as sent) or ApiError.
QCoro::Task<QVariantMap> fetchCheckIn(ApiClient &api, QString token);

} // namespace vesk
