#pragma once
#include "app/content/countrydetector.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vesk {

class ApiClient;
class CountryState;
class DeploymentSettings;
class LocalisationController;
class TunnelService;

// The base addresses of the three public lookup services, read from the
// deployment settings ("ip_info_url", "ip_text_url", "ip_country_url").
struct CountryServices {
    QString info;        // answers "/json" with an object holding "country"
    QString ipText;      // answers its root with the caller's address as text
    QString countryText; // answers "/v1/ip/country/<ip>" with a country code

    static CountryServices fromDeployment(const DeploymentSettings &settings);
};

// A country code as the services may give it: two ASCII letters.
bool isCountryCodeText(const QString &code);

// Finds the user's country from the public address.
class CountryDetection : public CountryDetector {
public:
    CountryDetection(ApiClient &api, const TunnelService &tunnel, CountryState &country, LocalisationController &l10n,
                     CountryServices services)
        : m_api(api), m_tunnel(tunnel), m_country(country), m_l10n(l10n), m_services(std::move(services)) {}

    const CountryServices &services() const { return m_services; }
    void setServices(CountryServices services) { m_services = std::move(services); }

    // Unless the tunnel is up; never fails.
    QCoro::Task<> detectCountry() override;
    // Each yields the empty text when nothing usable was found; none fails.
    QCoro::Task<QString> lookupCountryInfo();
    QCoro::Task<QString> lookupCountryByIp();
    QCoro::Task<QString> lookupPublicIp();

private:
    ApiClient &m_api;
    const TunnelService &m_tunnel;
    CountryState &m_country;
    LocalisationController &m_l10n;
    CountryServices m_services;
};

} // namespace vesk
