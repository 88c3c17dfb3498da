#pragma once
#include "app/foundation/taskscope.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

namespace vesk {

class ApiClient;
class LocalisationController;

// The backend's texts of one language; throws ApiError.
QCoro::Task<QVariantMap> fetchTranslations(ApiClient &api, QString lang);

// Fetches the backend's texts of a language when stale and lays them over the
// local table.
class Translations : public QObject {
    Q_OBJECT
public:
    Translations(ApiClient &api, LocalisationController &l10n, const ErrorReporter &errors, QObject *parent = nullptr);

    // Never throws; the localisation holder is ready afterwards.
    QCoro::Task<> refresh(std::optional<QString> lang = std::nullopt);
    void startRefresh(std::optional<QString> lang = std::nullopt);

Q_SIGNALS:
    // The backend said the session ended ("invalid token", "invalid user").
    void sessionEnded();

private:
    ApiClient &m_api;
    LocalisationController &m_l10n;
    TaskScope m_tasks;
};

// Whether an error of a backend request is the server ending the session.
bool isSessionEndError(std::exception_ptr error);

} // namespace vesk
