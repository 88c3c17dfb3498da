#pragma once
#include "app/foundation/user.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantList>

#include <optional>

namespace vesk {

class ApiClient;
class AppContext;
class ConfigValues;
class LocalisationController;

// Asks whether the credentials are good and a device place is free. Answers
// the device entries to replace when every place is taken (empty: go on);
// fails with a MessageError (readable text) or an ApiError.
QCoro::Task<QVariantList> checkAccount(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n,
                                       QString password, QString identifier);

// Signs this device in, in place of the entry `tid` when one is given.
QCoro::Task<User> requestSignIn(ApiClient &api, const ConfigValues &config, const LocalisationController &l10n,
                                AppContext &context, QString password, QString identifier, std::optional<QString> tid);

} // namespace vesk
