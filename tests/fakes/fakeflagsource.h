#pragma once
#include "platform/countrylist.h"
#include "platform/flagsource.h"

#include <QHash>
#include <QStringList>

namespace vesk::test {

// Scripted flags: upper-case code to file URL, and the codes asked for.
class FakeFlagSource : public FlagSource {
public:
    QHash<QString, QUrl> flags;
    QStringList asked;

    std::optional<QUrl> flagUrl(const QString &alpha2Code) override {
        asked << alpha2Code;
        const auto it = flags.constFind(CountryList::normaliseCode(alpha2Code));
        if (it == flags.constEnd()) return std::nullopt;
        return *it;
    }
};

} // namespace vesk::test
