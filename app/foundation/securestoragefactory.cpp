#include "app/foundation/securestoragefactory.h"

#include "app/foundation/appcontext.h"
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/logsink.h"
#include "platform/memorysecurestorage.h"
#include "platform/systemsecurestorage.h"

#include <QStandardPaths>

namespace vesk {

namespace {
std::function<std::shared_ptr<SecureStorage>(const QString &)> &factoryOverride() {
    static std::function<std::shared_ptr<SecureStorage>(const QString &)> f;
    return f;
}
} // namespace

void setSecureStorageFactory(std::function<std::shared_ptr<SecureStorage>(const QString &account)> factory) {
    factoryOverride() = std::move(factory);
}

std::shared_ptr<SecureStorage> createSecureStorage() {
    // The item stays on this machine and is readable once the session is
    // unlocked: the Secret Service's own rules give exactly that.
    const QString account = AppContext::instance().app() + QStringLiteral("_app_config_service");
    if (factoryOverride()) return factoryOverride()(account);

    // Development runs and tests may keep away from the desktop's keychain.
    const QString forced = DeploymentSettings::instance().development(QStringLiteral("secure_storage"));
    if (forced == QLatin1String("memory")) return std::make_shared<MemorySecureStorage>(account);
    auto backend = SystemSecureStorage::Backend::Automatic;
    if (forced == QLatin1String("file")) backend = SystemSecureStorage::Backend::File;

    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vesk");
    return std::make_shared<SystemSecureStorage>(account, folder + QStringLiteral("/secure"), backend,
                                                 [](const QString &line) { logMessage(line); });
}

} // namespace vesk
