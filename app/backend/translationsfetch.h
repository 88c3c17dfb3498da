#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace vesk {

class ApiClient;
class LocalisationController;

// Fetches the backend's texts of a language when stale and lays them over the
// local table. Never throws.
QCoro::Task<> refreshTranslations(LocalisationController &l10n, std::optional<QString> lang = std::nullopt);

// The backend's texts of one language; throws ApiError.
QCoro::Task<QVariantMap> fetchTranslations(ApiClient &api, QString lang);

// Signs out, after telling the user, when the backend says the session ended
// ("invalid token", "invalid user"); nothing otherwise.
void handleInvalidSession(LocalisationController &l10n, std::exception_ptr error);

} // namespace vesk
