#pragma once
#include "app/backend/apierror.h"
#include "app/foundation/orderedjson.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk {

class ApiClient;
class LocalisationController;

// The localisation key of a checkout refusal; none for a reason the table
// does not know (shown as the server sent it).
std::optional<QString> checkoutReasonKey(const QString &reason);

// The methods whose checkout verifies a platform store receipt.
bool isStoreMethod(const QString &method);

// GET of a web payment order; the answer whole. Throws MessageError with the
// translated refusal, or ApiError.
QCoro::Task<QVariantMap> requestWebPayment(ApiClient &api, const LocalisationController &l10n, QString token,
                                           std::optional<QString> currency, QString link, QString method,
                                           std::optional<QString> pid);
// POST of a crypto-currency order (signing version 3); the answer whole.
QCoro::Task<QVariantMap> requestCryptoPayment(ApiClient &api, const LocalisationController &l10n, QString token,
                                              QString method, OrderedMap fields);
// A store receipt that never reached the backend (time-out, refused, TLS):
// no verdict on the receipt.
class ReceiptUnanswered : public ApiError {
public:
    using ApiError::ApiError;
};

// POST of a store receipt; the answer's "data". Throws ApiError, whose
// message is translated when the table knows it, or ReceiptUnanswered.
QCoro::Task<QVariantMap> requestStorePayment(ApiClient &api, const LocalisationController &l10n, QString token,
                                             QString method, OrderedMap fields);

} // namespace vesk
