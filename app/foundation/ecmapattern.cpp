#include "app/foundation/ecmapattern.h"

#include <regex>

namespace vesk {

namespace {
// std::wregex in ECMAScript mode keeps the ECMAScript meaning of "$", "."
// and the ASCII classes, which PCRE2 does not.
std::optional<std::wregex> compile(const QString &p) {
    try {
        return std::wregex(p.toStdWString(), std::regex::ECMAScript);
    } catch (const std::regex_error &) {
        return std::nullopt;
    }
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

} // namespace vesk
