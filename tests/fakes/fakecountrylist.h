#pragma once
#include "platform/countrylist.h"

#include <QHash>
#include <QStringList>

namespace vesk {

// Scripted country names: for tests.
class FakeCountryList : public CountryList {
public:
    QHash<QString, QHash<QString, QString>> names; // language, then upper-case code, to name
    QStringList asked;                             // "<code>/<language>" of every question

    std::optional<QString> name(const QString &alpha2Code, const QString &language) override {
        asked << alpha2Code + QLatin1Char('/') + language;
        const QString code = normaliseCode(alpha2Code);
        const auto byCode = names.constFind(language);
        if (code.isEmpty() || byCode == names.constEnd() || !byCode->contains(code)) return std::nullopt;
        return byCode->value(code);
    }

    // Every code that has a name in some language.
    QStringList codes() override {
        QStringList out;
        for (const auto &byCode : std::as_const(names))
            for (const QString &code : byCode.keys())
                if (!out.contains(code)) out << code;
        return out;
    }
};

} // namespace vesk
