#pragma once
#include <QCoro/QCoroTask>
#include <QString>

namespace vesk {

class ApiClient;
class LocalisationController;

// The base addresses of the three public lookup services, read from the
// deployment settings ("ip_info_url", "ip_text_url", "ip_country_url").
struct CountryServices {
    QString info;        // answers "/json" with an object holding "country"
    QString ipText;      // answers its root with the caller's address as text
    QString countryText; // answers "/v1/ip/country/<ip>" with a country code
};
CountryServices countryServices();
void setCountryServices(const CountryServices &services); // tests

// The user's country and whether it is automatic, kept together in the
// preference "countryCode" ("US_auto" automatic, "US" picked). Both are read
// from the preference at their first use and live in memory afterwards.
QString currentCountryCode();
bool isCountryAuto();
void setCountryAuto(bool automatic); // the country screen's writer
void saveCountryCode();
// Makes code the current country; drops the node list's freshness and tells
// the localisation holder's listeners. The same code again does nothing.
void setCountryCode(const QString &code);
// Forgets the values read from the preference (tests).
void resetCountryState();

// The localisation holder's flag that the JSON lookup service failed once in
// this run; while set, detection skips that service.
bool countryJsonLookupFailed(const LocalisationController *localisation);
void setCountryJsonLookupFailed(LocalisationController *localisation);

// Finds the country from the public address, unless the tunnel is up.
QCoro::Task<> detectCountry();
// Each yields the empty text when nothing usable was found; none fails.
// localisation may be null (its flag is then not kept).
QCoro::Task<QString> lookupCountryInfo(ApiClient &api, LocalisationController *localisation);
QCoro::Task<QString> lookupCountryByIp(ApiClient &api);
QCoro::Task<QString> lookupPublicIp(ApiClient &api);

// A country code as the services may give it: two ASCII letters.
bool isCountryCodeText(const QString &code);

} // namespace vesk
