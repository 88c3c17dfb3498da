/*
 * Asks public services for the user's country and stores the code in the country state.
 * detectCountry() first tries the JSON service; if that gives no usable code, the caller's address
 * is looked up and then its country. The countryLookupFailed mark on the localisation controller
 * makes later runs go straight to the second way.
 */
#include "app/connection/countrydetection.h"

#include "app/backend/apiclient.h"
#include "app/tunnel/tunnelservice.h"
#include "app/foundation/deploymentsettings.h"
#include "app/foundation/awaitnamed.h"
#include "app/foundation/logsink.h"
#include "app/backend/countrystate.h"
#include "app/foundation/localisationcontroller.h"
#include "platform/countrylist.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <optional>

namespace vesk {

namespace {

// These requests go to full addresses outside the backend, so the backend's signature and common
// query are left off.
GetOptions lookupOptions() {
    GetOptions o;
    o.rawUrl = true;
    o.sign = false;
    o.commonQuery = false;
    return o;
}

// An error answer gives the empty text even if it also carries data. Trimming matters because
// plain text services may end their answer with a newline, which would spoil the address and code
// checks.
QString trimmedData(const ApiResult &result) {
    if (result.contains(QStringLiteral("error"))) return {};
    return result.value(QStringLiteral("data")).toString().trimmed();
}

} // namespace

// A service whose setting is empty is skipped by the lookups.
CountryServices CountryServices::fromDeployment(const DeploymentSettings &s) {
    return CountryServices{s.value(QStringLiteral("ip_info_url")), s.value(QStringLiteral("ip_text_url")),
                           s.value(QStringLiteral("ip_country_url"))};
}

bool isCountryCodeText(const QString &code) { return !CountryList::normaliseCode(code).isEmpty(); }

QCoro::Task<QString> CountryDetection::lookupPublicIp() {
    const QString base = m_services.ipText;
    if (base.isEmpty()) co_return QString();
    VESK_AWAIT_AS(const ApiResult result, m_api.sendGetRequest(base, lookupOptions()));
    const QString ip = trimmedData(result);
    // Only an address goes into the next service's path.
    QHostAddress address;
    if (!address.setAddress(ip)) co_return QString();
    // The parsed address is written out again, so the raw answer never reaches the next request.
    co_return address.toString();
}

QCoro::Task<QString> CountryDetection::lookupCountryByIp() {
    VESK_AWAIT_AS(const QString ip, lookupPublicIp());
    const QString base = m_services.countryText;
    if (ip.isEmpty() || base.isEmpty()) co_return QString();
    VESK_AWAIT_AS(const ApiResult result, m_api.sendGetRequest(base + QStringLiteral("/v1/ip/country/") + ip, lookupOptions()));
    const QString code = trimmedData(result);
    // The code is checked but returned in the service's own spelling.
    co_return isCountryCodeText(code) ? code : QString();
}

// An unset base address is treated like a failed answer: it sets the mark too and falls back to
// the address lookup.
QCoro::Task<QString> CountryDetection::lookupCountryInfo() {
    const QString base = m_services.info;
    if (!base.isEmpty()) {
        VESK_AWAIT_AS(const ApiResult result, m_api.sendGetRequest(base + QStringLiteral("/json"), lookupOptions()));
        const QVariant data = result.value(QStringLiteral("data"));
        if (!result.contains(QStringLiteral("error")) && data.typeId() == QMetaType::QString) {
            const QJsonDocument doc = QJsonDocument::fromJson(data.toString().toUtf8());
            const QJsonValue country = doc.object().value(QStringLiteral("country"));
            // Text that isn't a JSON object, a "country" that isn't a string and a malformed code
            // all fall through to the fallback.
            if (doc.isObject() && country.isString() && isCountryCodeText(country.toString())) co_return country.toString();
        }
    }
    // While set, detection skips the JSON service for the rest of the run.
    m_l10n.countryLookupFailed = true;
    VESK_AWAIT_AS(const QString code, lookupCountryByIp());
    co_return code;
}

QCoro::Task<> CountryDetection::detectCountry() {
    if (m_tunnel.tunneled()) co_return; // the public address would be the tunnel's
    try {
        QString code;
        if (m_l10n.countryLookupFailed) {
            VESK_AWAIT_AS(code, lookupCountryByIp());
        } else {
            VESK_AWAIT_AS(code, lookupCountryInfo());
        }
        // An empty result leaves the stored country as it was.
        if (!code.isEmpty()) m_country.setCountryCode(code);
    } catch (const std::exception &e) {
        // Detection never fails towards its callers.
        logMessage(QStringLiteral("Country not detected: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace vesk
