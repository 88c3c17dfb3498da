/*
 * Makes a separate storage object on each call, named "vesk_app_config_service" while the app word
 * has its default.
 */
#include "app/core/securestoragefactory.h"

#include "app/core/appcontext.h"
#include "platform/memorysecurestorage.h"

namespace vesk {
std::shared_ptr<SecureStorage> createSecureStorage() {
    return std::make_shared<MemorySecureStorage>(AppContext::instance().app() + QStringLiteral("_app_config_service"));
}
} // namespace vesk
