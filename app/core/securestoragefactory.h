#pragma once
#include "platform/securestorage.h"
#include <memory>

namespace vesk {
// A new secure-storage handle whose keychain account is named after the app word.
std::shared_ptr<SecureStorage> createSecureStorage();
} // namespace vesk
