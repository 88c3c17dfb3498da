#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

namespace vesk {

class ApiClient;
class LocalisationController;

// GET of a redemption code: the raw reply when the backend accepted it. An
// empty code is refused here with "redemption_code_required" and nothing is
// sent; a refusal throws MessageError ("not found" as "redemption_code_invalid",
// any other reason as sent), an error answer ApiError.
QCoro::Task<QVariantMap> fetchRedeemCard(ApiClient &api, const LocalisationController &l10n, QString token, QString code);

} // namespace vesk
