#pragma once
#include "app/foundation/user.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vesk {

class ApiClient;

// Asks the server to make the order the account's current plan. The answer's
// "data" is read as a status reply; an answer holding "error" throws ApiError.
QCoro::Task<User> fetchPlanSwitch(ApiClient &api, QString token, QString oid);

} // namespace vesk
