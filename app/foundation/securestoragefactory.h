#pragma once
#include "platform/securestorage.h"

#include <functional>
#include <memory>

namespace vesk {

// A new secure-storage handle whose keychain account is the app word followed
// by "_app_config_service".
std::shared_ptr<SecureStorage> createSecureStorage();

// Tests put their own storage in place of the system's; an empty function
// restores it.
void setSecureStorageFactory(std::function<std::shared_ptr<SecureStorage>(const QString &account)> factory);

} // namespace vesk
