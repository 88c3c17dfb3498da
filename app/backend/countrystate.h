#pragma once
#include <QString>

#include <optional>

namespace vesk {

class ApiClient;
class LocalisationController;
class Preferences;

// The user's country and whether it is automatic, kept together in the
// preference "countryCode" ("US_auto" automatic, "US" picked). Both are read
// from the preference at their first use and live in memory afterwards.
class CountryState {
public:
    CountryState(Preferences &prefs, ApiClient &api, LocalisationController &l10n)
        : m_prefs(prefs), m_api(api), m_l10n(l10n) {}

    QString currentCountryCode();
    bool isCountryAuto();
    void setCountryAuto(bool automatic) { m_automatic = automatic; }
    // The user's choice of the flag: a new value is stored with the code and
    // the localisation holder's listeners are told; the same value does nothing.
    void changeCountryAuto(bool automatic);
    void saveCountryCode();
    // Makes code the current country; drops the node list's freshness and
    // tells the localisation holder's listeners. The same code again does nothing.
    void setCountryCode(const QString &code);

private:
    std::optional<QString> storedPreference() const;

    Preferences &m_prefs;
    ApiClient &m_api;
    LocalisationController &m_l10n;
    std::optional<QString> m_code;
    std::optional<bool> m_automatic;
};

} // namespace vesk
