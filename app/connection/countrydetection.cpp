#include "app/connection/countrydetection.h"

#include "app/backend/apiclient.h"
#include "app/tunnel/tunnelservice.h"
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "platform/countrylist.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <optional>

namespace vesk {

// Requests are built before they are awaited: g++ 12 can destroy temporaries
// of an awaited expression twice.
namespace {

const QString kCountryPreference = QStringLiteral("countryCode");
const QString kAutoSuffix = QStringLiteral("_auto");

struct CountryState {
    std::optional<QString> code;
    std::optional<bool> automatic;
    std::optional<CountryServices> services;
};
CountryState &state() {
    static CountryState s;
    return s;
}

std::optional<QString> storedPreference() {
    auto prefs = ServiceRegistry::instance().get<Preferences>();
    if (!prefs || !prefs->contains(kCountryPreference)) return std::nullopt;
    return prefs->value(kCountryPreference).toString();
}

GetOptions lookupOptions() {
    GetOptions o;
    o.rawUrl = true;
    o.sign = false;
    o.commonQuery = false;
    return o;
}

QString trimmedData(const ApiResult &result) {
    if (result.contains(QStringLiteral("error"))) return {};
    return result.value(QStringLiteral("data")).toString().trimmed();
}

} // namespace

CountryServices countryServices() {
    if (!state().services) {
        const DeploymentSettings &s = DeploymentSettings::instance();
        state().services = CountryServices{s.value(QStringLiteral("ip_info_url")), s.value(QStringLiteral("ip_text_url")),
                                           s.value(QStringLiteral("ip_country_url"))};
    }
    return *state().services;
}

void setCountryServices(const CountryServices &services) { state().services = services; }

QString currentCountryCode() {
    if (!state().code) state().code = storedPreference().value_or(QString()).remove(kAutoSuffix);
    return *state().code;
}

bool isCountryAuto() {
    if (!state().automatic) {
        const std::optional<QString> stored = storedPreference();
        state().automatic = !stored || stored->contains(kAutoSuffix);
    }
    return *state().automatic;
}

void setCountryAuto(bool automatic) { state().automatic = automatic; }

void saveCountryCode() {
    auto prefs = ServiceRegistry::instance().get<Preferences>();
    if (!prefs) return;
    prefs->setValue(kCountryPreference, currentCountryCode() + (isCountryAuto() ? kAutoSuffix : QString()));
}

void setCountryCode(const QString &code) {
    if (code == currentCountryCode()) return;
    state().code = code;
    saveCountryCode();
    if (auto api = ServiceRegistry::instance().get<ApiClient>()) {
        FetchMarkOptions all;
        all.all = true;
        api->markFetched(QStringLiteral("node_list"), all);
    }
    if (LocalisationController *localisation = findLocalisation()) localisation->notifyListeners();
}

void resetCountryState() { state() = CountryState{}; }

bool countryJsonLookupFailed(const LocalisationController *localisation) {
    return localisation && localisation->countryLookupFailed;
}

void setCountryJsonLookupFailed(LocalisationController *localisation) {
    if (localisation) localisation->countryLookupFailed = true;
}

bool isCountryCodeText(const QString &code) { return !CountryList::normaliseCode(code).isEmpty(); }

QCoro::Task<QString> lookupPublicIp(ApiClient &api) {
    try {
        const QString base = countryServices().ipText;
        if (base.isEmpty()) co_return QString();
        QCoro::Task<ApiResult> request = api.sendGetRequest(base, lookupOptions());
        const QString ip = trimmedData(co_await std::move(request));
        // Only an address goes into the next service's path.
        QHostAddress address;
        if (!address.setAddress(ip)) co_return QString();
        co_return address.toString();
    } catch (...) {
        co_return QString();
    }
}

QCoro::Task<QString> lookupCountryByIp(ApiClient &api) {
    try {
        const QString ip = co_await lookupPublicIp(api);
        const QString base = countryServices().countryText;
        if (ip.isEmpty() || base.isEmpty()) co_return QString();
        QCoro::Task<ApiResult> request = api.sendGetRequest(base + QStringLiteral("/v1/ip/country/") + ip, lookupOptions());
        const QString code = trimmedData(co_await std::move(request));
        co_return isCountryCodeText(code) ? code : QString();
    } catch (...) {
        co_return QString();
    }
}

QCoro::Task<QString> lookupCountryInfo(ApiClient &api, LocalisationController *localisation) {
    QPointer<LocalisationController> guard(localisation);
    try {
        const QString base = countryServices().info;
        if (!base.isEmpty()) {
            QCoro::Task<ApiResult> request = api.sendGetRequest(base + QStringLiteral("/json"), lookupOptions());
            const ApiResult result = co_await std::move(request);
            const QVariant data = result.value(QStringLiteral("data"));
            if (!result.contains(QStringLiteral("error")) && data.typeId() == QMetaType::QString) {
                const QJsonDocument doc = QJsonDocument::fromJson(data.toString().toUtf8());
                const QJsonValue country = doc.object().value(QStringLiteral("country"));
                if (doc.isObject() && country.isString() && isCountryCodeText(country.toString())) co_return country.toString();
            }
        }
    } catch (...) {
    }
    if (guard) setCountryJsonLookupFailed(guard);
    co_return co_await lookupCountryByIp(api);
}

QCoro::Task<> detectCountry() {
    try {
        auto &registry = ServiceRegistry::instance();
        auto tunnel = registry.get<TunnelService>();
        if (tunnel && tunnel->tunneled()) co_return; // the public address would be the tunnel's
        auto api = registry.get<ApiClient>();
        if (!api) co_return;
        LocalisationController *localisation = findLocalisation();
        // Not a conditional expression: g++ 12 mis-handles co_await inside one.
        QString code;
        if (countryJsonLookupFailed(localisation)) code = co_await lookupCountryByIp(*api);
        else code = co_await lookupCountryInfo(*api, localisation);
        if (!code.isEmpty()) setCountryCode(code);
    } catch (...) {
        // Detection never fails towards its callers.
    }
}

} // namespace vesk
