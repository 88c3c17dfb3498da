/*
 * Checks what the analytics service passes on to the platform, using the in-memory sink as that
 * platform. Event values are first converted on their own, and then the service is driven through
 * its calls while the tests compare what the sink received with what the service remembers having
 * sent. The last test makes the sink throw on every call and expects the service to carry on.
 */
#include "app/foundation/analyticsservice.h"
#include "fakes/memoryanalyticssink.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(AnalyticsNormalisation, ConvertsValuesOneByOne) {
    const QString hundred(100, QLatin1Char('x'));
    // Booleans become numbers, other numbers stay, and text is held to 100 characters. The long
    // list shows that the cut comes after the conversion to text: 60 items of 2 characters, 59
    // separators of 2 and the opening bracket make 239 characters, of which the first 100 remain,
    // without a closing bracket.
    const struct {
        const char *name;
        QVariant in;
        QVariant out;
    } cases[] = {
        {"true", true, 1},
        {"false", false, 0},
        {"int stays a number", 42, 42},
        {"double stays a number", 2.5, 2.5},
        {"large number stays", qint64(107374182400), qint64(107374182400)},
        {"short text", QStringLiteral("abc"), QStringLiteral("abc")},
        {"100 characters stay whole", hundred, hundred},
        {"101 characters are cut", hundred + QLatin1Char('y'), hundred},
        {"list becomes its text", QVariantList{1, QStringLiteral("a")}, QStringLiteral("[1, a]")},
        {"long list text is cut", QVariant(QStringList(60, QStringLiteral("ab"))), QString(QLatin1Char('[') + QStringList(60, QStringLiteral("ab")).join(QStringLiteral(", "))).left(100)},
        {"absent stays absent", QVariant(), QVariant()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QVariantMap out = normaliseEventParameters({{QStringLiteral("p"), c.in}});
        // value() gives an invalid QVariant for a missing key as well, so without this check a
        // dropped entry would pass for an absent value.
        ASSERT_TRUE(out.contains(QStringLiteral("p")));
        EXPECT_EQ(out.value(QStringLiteral("p")), c.out);
        EXPECT_EQ(out.value(QStringLiteral("p")).isNull(), c.out.isNull());
    }
    // Names and the number of entries never change.
    const QVariantMap two = normaliseEventParameters({{QStringLiteral("a"), true}, {QStringLiteral("b"), false}});
    EXPECT_EQ(two, (QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 0}}));
}

TEST(AnalyticsService, ConstructionClearsTheOldNames) {
    auto sink = std::make_shared<MemoryAnalyticsSink>();
    AnalyticsService service(sink);
    ASSERT_EQ(sink->userProperties.size(), 1);
    EXPECT_EQ(sink->userProperties.first().first, QStringLiteral("type"));
    EXPECT_TRUE(sink->userProperties.first().second.isNull());
    ASSERT_EQ(sink->defaultCalls.size(), 1);
    // The 13 names arrive in a single call. The sink removes a key when its value is null, so the
    // empty defaults below show that none of them carried a value.
    EXPECT_EQ(sink->defaultCalls.first().size(), 13);
    // A name counts as sent even though its value was null.
    EXPECT_TRUE(service.hasDefaultParameter(QStringLiteral("test_host")));
    EXPECT_TRUE(service.hasUserProperty(QStringLiteral("type")));
    EXPECT_TRUE(sink->defaults.isEmpty());
}

TEST(AnalyticsService, EventsCarryNormalisedParametersAndDefaults) {
    auto sink = std::make_shared<MemoryAnalyticsSink>();
    AnalyticsService service(sink);
    service.setDefaultEventParameters({{QStringLiteral("global_mode"), true}, {QStringLiteral("app"), QStringLiteral("vesk")}});
    service.logEvent(QStringLiteral("connection_click"), {{QStringLiteral("type"), QStringLiteral("on")}, {QStringLiteral("ok"), false}});
    ASSERT_EQ(sink->events.size(), 1);
    EXPECT_EQ(sink->events[0].params.value(QStringLiteral("ok")), QVariant(0));
    // Defaults are converted like event parameters: true arrives as 1.
    EXPECT_EQ(sink->events[0].defaults.value(QStringLiteral("global_mode")), QVariant(1));
    // A null passes through to the sink, which then drops app from its defaults.
    service.setDefaultEventParameters({{QStringLiteral("app"), QVariant()}});
    EXPECT_FALSE(sink->defaults.contains(QStringLiteral("app")));
    EXPECT_TRUE(service.hasDefaultParameter(QStringLiteral("app"))); // sent once, whatever its value

    service.setAnalyticsUserId(QStringLiteral("u1"));
    // Setting the user id also marks uid as a user property that was sent.
    EXPECT_TRUE(service.hasUserProperty(QStringLiteral("uid")));
    // value(0) gives an invalid QVariant on an empty list, so a missing call fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(sink->userIds.value(0), QVariant(QStringLiteral("u1")));
    service.logScreenView(QStringLiteral("home"));
    EXPECT_EQ(sink->screens, QStringList{QStringLiteral("home")});
}

TEST(AnalyticsService, FailingPlatformNeverReachesTheCaller) {
    auto sink = std::make_shared<MemoryAnalyticsSink>();
    sink->failing = true;
    AnalyticsService service(sink); // construction's own calls fail too
    // The sink throws std::runtime_error on each of these calls. No explicit check is needed,
    // because an exception that got out of the service would fail the test.
    service.logEvent(QStringLiteral("app_open"));
    service.setDefaultEventParameters({{QStringLiteral("lang_code"), QStringLiteral("en")}});
    service.setUserProperty(QStringLiteral("user_type"), QStringLiteral("free"));
    service.setAnalyticsUserId(QStringLiteral("u"));
    service.logScreenView(QStringLiteral("home"));
    service.setSessionTimeout(1800);
    service.logBeginCheckout(9.99, QStringLiteral("CNY"), {});
    // The records count a name as sent even though the platform refused it.
    EXPECT_TRUE(service.hasDefaultParameter(QStringLiteral("lang_code")));
    EXPECT_TRUE(service.hasUserProperty(QStringLiteral("user_type")));
    // The sink throws before it appends, so the refused event left no trace.
    EXPECT_TRUE(sink->events.isEmpty());
}

} // namespace
