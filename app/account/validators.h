#pragma once
#include <QString>

#include <optional>

namespace vesk {

// Checks of what users type. Each pattern comes from the remote
// configuration under its own key, with a built-in default when the key is
// missing; patterns follow ECMAScript rules.
bool hasInvalidCharacters(const QString &text);
QString stripPhoneFormatting(const QString &text);
bool isValidPhone(const std::optional<QString> &text);
bool isValidEmail(const std::optional<QString> &text);

// Whether an ECMAScript pattern matches somewhere in the text; none when the
// pattern does not compile.
std::optional<bool> ecmaSearch(const QString &pattern, const QString &text);
// Every match removed; none when the pattern does not compile.
std::optional<QString> ecmaRemoveAll(const QString &pattern, const QString &text);

} // namespace vesk
