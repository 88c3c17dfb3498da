#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vesk {

class ApiClient;

// Asks the server to delete the account of the token. Throws ApiError when
// the answer holds "error"; any other answer is the deletion confirmed.
QCoro::Task<> requestAccountDeletion(ApiClient &api, QString token, QString uid);

} // namespace vesk
