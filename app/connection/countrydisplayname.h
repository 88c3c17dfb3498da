#pragma once
#include <QString>

#include <memory>

namespace vesk {

class CountryList;
class LocalisationController;

// The platform's country list; the system's on first use.
std::shared_ptr<CountryList> countryList();
void setCountryList(std::shared_ptr<CountryList> list); // tests

// The current country's name in the language of the localisation holder
// (findLocalisation() when null); the holder's "not_applicable" text when the
// country is not set, not known, or has no name in that language.
QString countryDisplayName(const LocalisationController *localisation);

} // namespace vesk
