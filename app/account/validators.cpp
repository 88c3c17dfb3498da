#include "app/account/validators.h"

#include "app/foundation/configvalues.h"
#include "app/foundation/ecmapattern.h"

namespace vesk {

namespace {

const QString kInvalidInput = QStringLiteral("[#&;]");
const QString kPhoneFormatting = QStringLiteral("^(?:\\D*8\\D*6)|\\D");
const QString kPhone = QStringLiteral("^(?:\\+\\s*)?(?:\\d\\s*){1,16}$");
const QString kEmail = QStringLiteral("^\\w+(?:[-+.]\\w+)*@\\w+(?:[-.]\\w+)*\\.\\w+(?:[-.]\\w+)*$");
// No e-mail address (at most 254 characters) or phone number typed with its
// spaces is longer; a longer paste is no identifier and is not searched.
constexpr qsizetype kMaxIdentifier = 320;

QString pattern(const ConfigValues &config, const char *key, const QString &builtIn) {
    return config.value(QLatin1String(key)).value_or(builtIn);
}

bool matches(const ConfigValues &config, const char *key, const QString &builtIn, const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return false;
    const QString p = pattern(config, key, builtIn);
    if (p.isEmpty()) return false;
    // A configured pattern that does not compile falls back to the built-in one.
    if (const auto found = ecmaSearch(p, *text)) return *found;
    return ecmaSearch(builtIn, *text).value_or(false);
}

} // namespace

bool hasInvalidCharacters(const ConfigValues &config, const QString &text) {
    return matches(config, "invalid_input_regex", kInvalidInput, text);
}

QString stripPhoneFormatting(const ConfigValues &config, const QString &text) {
    const QString p = pattern(config, "phone_formatting_regex", kPhoneFormatting);
    if (text.isEmpty() || p.isEmpty() || text.size() > kMaxIdentifier) return text;
    if (auto out = ecmaRemoveAll(p, text)) return *out;
    return ecmaRemoveAll(kPhoneFormatting, text).value_or(text);
}

bool isValidPhone(const ConfigValues &config, const std::optional<QString> &text) {
    if (text && text->size() > kMaxIdentifier) return false;
    return matches(config, "phone_regex", kPhone, text);
}

bool isValidEmail(const ConfigValues &config, const std::optional<QString> &text) {
    if (text && text->size() > kMaxIdentifier) return false;
    return matches(config, "email_regex", kEmail, text);
}

} // namespace vesk
