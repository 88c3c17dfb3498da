#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// The platform's list of countries with their names in the user's language.
class CountryList {
public:
    virtual ~CountryList() = default;
    // The name of the country with this two-letter code (either case) in the
    // language (an application language such as "en" or "zh_hans"); none for
    // a code that is not two ASCII letters, an unknown country, or a language
    // whose names are not available.
    virtual std::optional<QString> name(const QString &alpha2Code, const QString &language) = 0;
    // The upper-case two-letter codes of every country the list names, in no
    // particular order; empty when the list cannot be read.
    virtual QStringList codes() = 0;

    // The code upper-cased when it is exactly two ASCII letters, else empty.
    static QString normaliseCode(const QString &alpha2Code);
};

} // namespace vesk
