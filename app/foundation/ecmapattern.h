#pragma once
#include <QString>

#include <optional>

namespace vesk {

// Patterns written for ECMAScript (the specification's and the remote
// configuration's) applied to a text.

// Whether the pattern matches somewhere in the text; none when it does not compile.
std::optional<bool> ecmaSearch(const QString &pattern, const QString &text);
// Every match removed; none when the pattern does not compile.
std::optional<QString> ecmaRemoveAll(const QString &pattern, const QString &text);

} // namespace vesk
