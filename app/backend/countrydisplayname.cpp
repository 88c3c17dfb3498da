/*
 * Looks up the current country's name in the current language and falls back to a translated
 * placeholder when the list has no name or an empty one.
 */
#include "app/backend/countrydisplayname.h"

#include "app/backend/countrystate.h"
#include "app/foundation/localisationcontroller.h"
#include "platform/countrylist.h"

namespace vesk {

QString countryDisplayName(const LocalisationController &localisation, CountryState &country, CountryList &countries) {
    const std::optional<QString> name = countries.name(country.currentCountryCode(), localisation.language());
    if (name && !name->isEmpty()) return *name;
    return localisation.translate(QStringLiteral("not_applicable"));
}

} // namespace vesk
