#pragma once
#include <QString>

#include <optional>

namespace vesk {

class ConfigValues;

// Checks of what users type. Each pattern comes from the remote
// configuration under its own key, with a built-in default when the key is
// missing or does not compile; patterns follow ECMAScript rules.
bool hasInvalidCharacters(const ConfigValues &config, const QString &text);
QString stripPhoneFormatting(const ConfigValues &config, const QString &text);
bool isValidPhone(const ConfigValues &config, const std::optional<QString> &text);
bool isValidEmail(const ConfigValues &config, const std::optional<QString> &text);

} // namespace vesk
