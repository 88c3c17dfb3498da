/*
 * Checks how the country code is stored and how it is detected, with the lookups answered by an
 * HTTP server run inside the test. The cases set the "countryCode" preference or the server's
 * replies, run a CountryState or CountryDetection, and compare the resulting code, the stored text
 * and the log of paths asked. Code and automatic flag share one preference: "US_auto" is US found
 * automatically, "US" a manual pick. Replies are built at request time, so a test can change them
 * between two lookups.
 */
#include "app/backend/countrystate.h"
#include "app/connection/countrydetection.h"
#include "support/asynctest.h"
#include "support/testroot.h"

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
    // JP here and DE from the country service differ on purpose of the checks: the result shows
    // which service it came from.
    QByteArray infoBody = "{\n  \"ip\": \"203.0.113.9\",\n  \"country\": \"JP\"\n}";
    int infoStatus = 200;
    QByteArray ipBody = "203.0.113.9\n";
    QByteArray countryBody = "DE\n";
    QStringList asked;

    // The port is known once listen() returns, so setServices() has to come last. The handlers
    // capture this, so the object must stay where it was built.
    explicit LookupServices(CountryDetection &detection) {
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
        // The client adds the rest of the path: "/info" is asked as "/info/json", and "/country"
        // as "/country/v1/ip/country/" plus the address.
        detection.setServices({base + QStringLiteral("/info"), base + QStringLiteral("/ip/"), base + QStringLiteral("/country")});
    }
};

// The root's country state and detection over a private preferences file.
class CountryTest : public ::testing::Test {
protected:
    Preferences &prefs() { return world->prefs; }

    test::TestRoot world;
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
        if (c.stored) prefs().setValue(QStringLiteral("countryCode"), QString::fromUtf8(c.stored));
        else prefs().remove(QStringLiteral("countryCode"));
        CountryState country(prefs(), world->api, world->l10n); // reads the preference afresh
        EXPECT_EQ(country.currentCountryCode(), QString::fromUtf8(c.code));
        EXPECT_EQ(country.isCountryAuto(), c.automatic);
    }
    // A manual pick is saved without the suffix; an automatic one with it.
    CountryState &country = world->country;
    int notified = 0;
    QObject::connect(&world->l10n, &LocalisationController::changed, [&] { ++notified; });
    // Cleared before the code is set, because the saved text takes its suffix from the flag at
    // that moment.
    country.setCountryAuto(false);
    country.setCountryCode(QStringLiteral("FR"));
    EXPECT_EQ(prefs().value(QStringLiteral("countryCode")).toString(), QStringLiteral("FR"));
    EXPECT_EQ(notified, 1);
    country.setCountryAuto(true);
    country.saveCountryCode();
    EXPECT_EQ(prefs().value(QStringLiteral("countryCode")).toString(), QStringLiteral("FR_auto"));
    // The same code again neither saves nor notifies.
    prefs().setValue(QStringLiteral("countryCode"), QStringLiteral("marker"));
    // The flag is automatic by now, so a save would replace the marker with "FR_auto".
    country.setCountryCode(QStringLiteral("FR"));
    EXPECT_EQ(prefs().value(QStringLiteral("countryCode")).toString(), QStringLiteral("marker"));
    EXPECT_EQ(notified, 1);
}

// The country service needs an address from the ip service, so a text that is no address ends the
// lookup with an empty code after "info" and "ip". A code that is not two letters, such as "JPN"
// or "../x", counts as no answer. The flag records that the first service gave no usable code,
// even when the fallback then finds DE.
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
        test::TestRoot fresh; // a run in which the JSON service has not failed yet
        CountryDetection &detection = fresh->countryDetection;
        LookupServices services(detection);
        services.infoBody = c.infoBody;
        services.infoStatus = c.infoStatus;
        services.ipBody = c.ipBody;
        services.countryBody = c.countryBody;
        EXPECT_EQ(test::runTask(detection.lookupCountryInfo()), QString::fromUtf8(c.expected));
        EXPECT_EQ(fresh->l10n.countryLookupFailed, c.flagSet);
        // The first of each entry is kept, so the order survives: info, info, ip becomes info, ip.
        services.asked.removeDuplicates(); // a failing service is asked again by the client's retries
        EXPECT_EQ(services.asked, c.asked);
    }
}

TEST_F(CountryTest, DetectionSetsTheCountryOnlyWhileTheTunnelIsDown) {
    CountryDetection &detection = world->countryDetection;
    CountryState &country = world->country;
    LookupServices services(detection);
    prefs().setValue(QStringLiteral("countryCode"), QStringLiteral("US_auto"));
    world->tunnel.setTunneled(true);
    test::runTask(detection.detectCountry());
    EXPECT_TRUE(services.asked.isEmpty());
    EXPECT_EQ(country.currentCountryCode(), QStringLiteral("US"));

    // The default reply now gives JP, and the automatic flag from "US_auto" carries over into
    // "JP_auto".
    world->tunnel.setTunneled(false);
    test::runTask(detection.detectCountry());
    EXPECT_EQ(country.currentCountryCode(), QStringLiteral("JP"));
    EXPECT_EQ(prefs().value(QStringLiteral("countryCode")).toString(), QStringLiteral("JP_auto"));

    // Nothing found: the old country stays.
    services.infoStatus = 500;
    services.ipBody = "";
    test::runTask(detection.detectCountry());
    EXPECT_EQ(country.currentCountryCode(), QStringLiteral("JP"));
}
