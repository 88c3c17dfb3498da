#include "app/account/validators.h"

#include "app/backend/remoteconfig.h"

#include <regex>

namespace vesk {

namespace {

const QString kInvalidInput = QStringLiteral("[#&;]");
const QString kPhoneFormatting = QStringLiteral("^(?:\\D*8\\D*6)|\\D");
const QString kPhone = QStringLiteral("^(?:\\+\\s*)?(?:\\d\\s*){1,16}$");
const QString kEmail = QStringLiteral("^\\w+(?:[-+.]\\w+)*@\\w+(?:[-.]\\w+)*\\.\\w+(?:[-.]\\w+)*$");

QString pattern(const char *key, const QString &builtIn) {
    return RemoteConfig::instance().value(QLatin1String(key)).value_or(builtIn);
}

// std::wregex in ECMAScript mode keeps the ECMAScript meaning of "$", "."
// and the ASCII classes, which PCRE2 does not.
std::optional<std::wregex> compile(const QString &p) {
    try {
        return std::wregex(p.toStdWString(), std::regex::ECMAScript);
    } catch (const std::regex_error &) {
        return std::nullopt;
    }
}

// A configured pattern that does not compile falls back to the built-in one.
std::optional<std::wregex> compileOr(const QString &p, const QString &builtIn) {
    if (auto re = compile(p)) return re;
    return compile(builtIn);
}

bool matches(const char *key, const QString &builtIn, const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return false;
    const QString p = pattern(key, builtIn);
    if (p.isEmpty()) return false;
    const auto re = compileOr(p, builtIn);
    return re && std::regex_search(text->toStdWString(), *re);
}

} // namespace

std::optional<bool> ecmaSearch(const QString &p, const QString &text) {
    const auto re = compile(p);
    if (!re) return std::nullopt;
    return std::regex_search(text.toStdWString(), *re);
}

std::optional<QString> ecmaRemoveAll(const QString &p, const QString &text) {
    const auto re = compile(p);
    if (!re) return std::nullopt;
    return QString::fromStdWString(std::regex_replace(text.toStdWString(), *re, std::wstring()));
}

bool hasInvalidCharacters(const QString &text) {
    return matches("invalid_input_regex", kInvalidInput, text);
}

QString stripPhoneFormatting(const QString &text) {
    const QString p = pattern("phone_formatting_regex", kPhoneFormatting);
    if (text.isEmpty() || p.isEmpty()) return text;
    if (auto out = ecmaRemoveAll(p, text)) return *out;
    return ecmaRemoveAll(kPhoneFormatting, text).value_or(text);
}

bool isValidPhone(const std::optional<QString> &text) { return matches("phone_regex", kPhone, text); }

bool isValidEmail(const std::optional<QString> &text) { return matches("email_regex", kEmail, text); }

} // namespace vesk
