#include "app/backend/apiclient.h"
#include "app/connection/countrydetection.h"
#include "app/tunnel/tunnelservice.h"
#include "app/foundation/localisationcontroller.h"
#include "app/foundation/preferences.h"
#include "app/foundation/serviceregistry.h"
#include "support/asynctest.h"
#include "support/sharedpreferences.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Stand-ins for the three public lookup services, each scriptable.
struct LookupServices {
    QHttpServer server;
    quint16 port = 0;
    QByteArray infoBody = "{\n  \"ip\": \"203.0.113.9\",\n  \"country\": \"JP\"\n}";
    int infoStatus = 200;
    QByteArray ipBody = "203.0.113.9\n";
    QByteArray countryBody = "DE\n";
    QStringList asked;

    LookupServices() {
        server.route(QStringLiteral("/info/json"), [this] {
            asked << QStringLiteral("info");
            return QHttpServerResponse("text/plain", infoBody, QHttpServerResponse::StatusCode(infoStatus));
        });
        server.route(QStringLiteral("/ip/"), [this] {
            asked << QStringLiteral("ip");
            return QHttpServerResponse("text/plain", ipBody);
        });
        server.route(QStringLiteral("/country/v1/ip/country/<arg>"), [this](const QString &ip) {
            asked << QStringLiteral("country:") + ip;
            return QHttpServerResponse("text/plain", countryBody);
        });
        port = server.listen(QHostAddress::LocalHost);
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        setCountryServices({base + QStringLiteral("/info"), base + QStringLiteral("/ip/"), base + QStringLiteral("/country")});
    }
};

class CountryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto &registry = ServiceRegistry::instance();
        prefs = test::sharedPreferences();
        prefs->remove(QStringLiteral("countryCode"));
        if (!registry.get<ApiClient>()) registry.registerInstance<ApiClient>(QStringLiteral("ApiClient"), std::make_shared<ApiClient>());
        tunnel = registry.get<TunnelService>();
        if (!tunnel) {
            tunnel = std::make_shared<TunnelService>();
            registry.registerInstance<TunnelService>(QStringLiteral("TunnelService"), tunnel);
        }
        tunnel->setTunneled(false);
        resetCountryState();
    }
    void TearDown() override { resetCountryState(); }

    std::shared_ptr<Preferences> prefs;
    std::shared_ptr<TunnelService> tunnel;
};

} // namespace

TEST_F(CountryTest, PreferenceReading) {
    struct Case {
        const char *stored; // nullptr: no preference
        const char *code;
        bool automatic;
    } cases[] = {{nullptr, "", true}, {"US_auto", "US", true}, {"US", "US", false}, {"_auto", "", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(none)");
        resetCountryState();
        if (c.stored) prefs->setValue(QStringLiteral("countryCode"), QString::fromUtf8(c.stored));
        else prefs->remove(QStringLiteral("countryCode"));
        EXPECT_EQ(currentCountryCode(), QString::fromUtf8(c.code));
        EXPECT_EQ(isCountryAuto(), c.automatic);
    }
    // A manual pick is saved without the suffix; an automatic one with it.
    setCountryAuto(false);
    setCountryCode(QStringLiteral("FR"));
    EXPECT_EQ(prefs->value(QStringLiteral("countryCode")).toString(), QStringLiteral("FR"));
    setCountryAuto(true);
    saveCountryCode();
    EXPECT_EQ(prefs->value(QStringLiteral("countryCode")).toString(), QStringLiteral("FR_auto"));
    // The same code again neither saves nor notifies.
    prefs->setValue(QStringLiteral("countryCode"), QStringLiteral("marker"));
    setCountryCode(QStringLiteral("FR"));
    EXPECT_EQ(prefs->value(QStringLiteral("countryCode")).toString(), QStringLiteral("marker"));
}

TEST_F(CountryTest, LookupOrder) {
    struct Case {
        const char *name;
        QByteArray infoBody;
        int infoStatus;
        QByteArray ipBody;
        QByteArray countryBody;
        const char *expected;
        bool flagSet;
        QStringList asked;
    } cases[] = {
        {"first service answers", "{\n\"country\": \"JP\"\n}", 200, "203.0.113.9\n", "DE", "JP", false, {"info"}},
        {"first service fails", "oops", 503, "203.0.113.9\n", "DE\n", "DE", true, {"info", "ip", "country:203.0.113.9"}},
        {"no country member", "{\n\"ip\": \"x\"\n}", 200, " 2001:db8::1 ", "DE", "DE", true, {"info", "ip", "country:2001:db8::1"}},
        {"not two letters", "{\n\"country\": \"JPN\"\n}", 200, "203.0.113.9", "../x", "", true, {"info", "ip", "country:203.0.113.9"}},
        {"ip text is no address", "{\n\"country\": 5\n}", 200, "203.0.113.9/../../admin", "DE", "", true, {"info", "ip"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LookupServices services;
        services.infoBody = c.infoBody;
        services.infoStatus = c.infoStatus;
        services.ipBody = c.ipBody;
        services.countryBody = c.countryBody;
        LocalisationController localisation;
        ApiClient api;
        EXPECT_EQ(test::runTask(lookupCountryInfo(api, &localisation)), QString::fromUtf8(c.expected));
        EXPECT_EQ(countryJsonLookupFailed(&localisation), c.flagSet);
        services.asked.removeDuplicates(); // a failing service is asked again by the client's retries
        EXPECT_EQ(services.asked, c.asked);
    }
}

TEST_F(CountryTest, DetectionSetsTheCountryOnlyWhileTheTunnelIsDown) {
    LookupServices services;
    prefs->setValue(QStringLiteral("countryCode"), QStringLiteral("US_auto"));
    tunnel->setTunneled(true);
    test::runTask(detectCountry());
    EXPECT_TRUE(services.asked.isEmpty());
    EXPECT_EQ(currentCountryCode(), QStringLiteral("US"));

    tunnel->setTunneled(false);
    test::runTask(detectCountry());
    EXPECT_EQ(currentCountryCode(), QStringLiteral("JP"));
    EXPECT_EQ(prefs->value(QStringLiteral("countryCode")).toString(), QStringLiteral("JP_auto"));

    // Nothing found: the old country stays.
    services.infoStatus = 500;
    services.ipBody = "";
    test::runTask(detectCountry());
    EXPECT_EQ(currentCountryCode(), QStringLiteral("JP"));
}
