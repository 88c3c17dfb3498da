#pragma once
#include <QString>

namespace vesk {

class CountryList;
class CountryState;
class LocalisationController;

// The current country's name in the language of the localisation holder;
// its "not_applicable" text when the country is not set, not known, or has no
// name in that language.
QString countryDisplayName(const LocalisationController &localisation, CountryState &country, CountryList &countries);

} // namespace vesk
