/*
 * Checks a two-letter country code and upper-cases it: "de" gives "DE", "d1" and "deu" an empty
 * string.
 */
#include "platform/countrylist.h"

namespace vesk {

QString CountryList::normaliseCode(const QString &alpha2Code) {
    if (alpha2Code.size() != 2) return {};
    for (const QChar c : alpha2Code) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z'))) return {};
    }
    return alpha2Code.toUpper();
}

} // namespace vesk
