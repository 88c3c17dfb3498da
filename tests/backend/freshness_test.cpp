/*
 * Checks when fetched data counts as stale and how the server's modification times are read and
 * merged. The fixture puts its own clock under the freshness tracker, so a test moves time by
 * assigning a field. Fetch marks and merged server times go into the same state, which the
 * question about a refresh then weighs together with an age limit and an in-flight flag. The date
 * parser is tested alone, without the fixture.
 */
#include "support/backendtest.h"
#include "support/logcapture.h"

#include <QJsonDocument>
#include <QJsonObject>

#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace vesk::test {
namespace {

using namespace std::chrono;

class FreshnessTest : public BackendTest {
protected:
    // The base goes first because root() is used right after it. A host is set as chosen since
    // fetch marks are dropped without one. The clock lambda reads the field at each call, so later
    // assignments to it take effect at once.
    void SetUp() override {
        BackendTest::SetUp();
        root().hosts.setHostChosen(true);
        f().setClock([this] { return clock; });
    }
    FetchFreshness &f() { return root().api.freshness(); }
    Instant clock = Instant(sys_days(year{2026} / 1 / 1)) + hours{10};
};

TEST_F(FreshnessTest, NeedsRefreshRules) {
    const Instant t = clock;
    // Data once fetched is fresh by default while no server time is known, even after 100 hours.
    // When the server time is not required, the age limit decides: at 6 hours, 5 h 59 min is fresh
    // and 6 h 1 s is stale, and without a limit the data is stale at once. A fetch equal to the
    // server time is fresh.
    struct Case {
        const char *name;
        std::optional<Instant> fetched;     // fetch time of "ads" in "en"
        std::optional<Instant> serverTime;  // server time of "ads"
        bool inFlight;
        FetchRefreshOptions options;
        Instant now;
        bool expected;
    } cases[] = {
        {"never fetched, no server time", std::nullopt, std::nullopt, false, {}, t, true},
        {"in flight and never fetched", std::nullopt, std::nullopt, true, {}, t, false},
        {"fetch equal to server time", t, t, false, {}, t, false},
        {"fetch one microsecond before server time", t - microseconds{1}, t, false, {}, t, true},
        {"defaults without server time never stale", t, std::nullopt, false, {}, t + hours{100}, false},
        {"max age 6 h, 5 h 59 min old", t, std::nullopt, false, {.requireServerTime = false, .maxAge = hours{6}}, t + hours{5} + minutes{59}, false},
        {"max age 6 h, 6 h 1 s old", t, std::nullopt, false, {.requireServerTime = false, .maxAge = hours{6}}, t + hours{6} + seconds{1}, true},
        {"server time ignored when not used", t, t + hours{1}, false, {.useServerTime = false, .maxAge = hours{6}}, t + minutes{1}, false},
        {"no max age and server time not required", t, std::nullopt, false, {.requireServerTime = false}, t, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        f().clearFetchState();
        if (c.fetched) {
            // markFetched stamps the current clock, so the clock goes to the fetch time first and
            // to the time of the question only at the end.
            clock = *c.fetched;
            f().markFetched(QStringLiteral("ads"));
        }
        if (c.serverTime) f().mergeLastModified(QVariantMap{{"ads", QString::number(toEpochMs(*c.serverTime))}});
        // A sub-millisecond server time needs the text form.
        if (c.serverTime && (c.serverTime->time_since_epoch().count() % 1000))
            f().mergeLastModified(QVariantMap{{"ads", formatUtcDateTime(*c.serverTime)}}, true);
        f().setInFlight(QStringLiteral("ads"), c.inFlight);
        clock = c.now;
        EXPECT_EQ(f().needsRefresh(QStringLiteral("ads"), c.options), c.expected);
    }
}

TEST_F(FreshnessTest, MarkFetchedNeedsAHostAndAllClearsEveryLanguage) {
    root().hosts.setHostChosen(false);
    f().markFetched(QStringLiteral("node_list"));
    EXPECT_TRUE(f().needsRefresh(QStringLiteral("node_list")));
    root().hosts.setHostChosen(true);
    f().markFetched(QStringLiteral("node_list"));
    f().markFetched(QStringLiteral("node_list"), {.lang = QStringLiteral("zh_hans")});
    f().markFetched(QStringLiteral("plans"), {.suffix = QStringLiteral("buy")});
    EXPECT_FALSE(f().needsRefresh(QStringLiteral("node_list")));
    EXPECT_FALSE(f().needsRefresh(QStringLiteral("plans"), {.suffix = QStringLiteral("buy")}));
    // The suffix is part of what a mark belongs to: marking plans with "buy" says nothing about
    // plans without it.
    EXPECT_TRUE(f().needsRefresh(QStringLiteral("plans")));
    // Despite the method's name, the all option drops marks instead of setting one.
    f().markFetched(QStringLiteral("node_list"), {.all = true});
    EXPECT_TRUE(f().needsRefresh(QStringLiteral("node_list")));
    EXPECT_TRUE(f().needsRefresh(QStringLiteral("node_list"), {.lang = QStringLiteral("zh_hans")}));
}

TEST_F(FreshnessTest, MergeLastModifiedKeepsLaterTimesAndErasesUnreadable) {
    const qint64 ms = 1767261600000; // 2026-01-01 10:00:00 UTC
    f().mergeLastModified(QVariantMap{{"translation", ms}});
    // The result is an optional in an optional: the outer one says whether the name has an entry,
    // the inner one whether that entry holds a time.
    EXPECT_EQ(f().serverLastModified("translation").value(), fromEpochMs(ms));
    f().mergeLastModified(QVariantMap{{"translation", QString::number(ms - 1000)}});
    EXPECT_EQ(f().serverLastModified("translation").value(), fromEpochMs(ms)); // earlier: left
    f().mergeLastModified(QVariantMap{{"translation", "2026-01-01 10:00:01"}});
    EXPECT_EQ(f().serverLastModified("translation").value(), fromEpochMs(ms + 1000)); // later: stored
    createLogger();
    LogCapture log;
    f().mergeLastModified(QVariantMap{{"translation", "no date"}, {"faq", "no date"}});
    ASSERT_TRUE(f().serverLastModified("translation").has_value());
    EXPECT_FALSE(f().serverLastModified("translation")->has_value()); // erased, and said so
    EXPECT_EQ(log.lines, QStringList{"Unreadable server time of translation replaces its known time"}); // "faq" had none
    f().mergeLastModified(QVariantMap{{"translation", ms + 5000}});
    EXPECT_FALSE(f().serverLastModified("translation")->has_value()); // stays none without clear
    f().mergeLastModified(QVariantMap{{"translation", ms}}, true);
    EXPECT_EQ(f().serverLastModified("translation").value(), fromEpochMs(ms));
    f().mergeLastModified(QStringLiteral("not a map"));
    // As milliseconds this is about 285,000 years after 1970. It parses as a number, so it throws
    // instead of counting as unreadable text.
    EXPECT_THROW(f().mergeLastModified(QVariantMap{{"x", "9000000000000000"}}), std::range_error);
}

TEST_F(FreshnessTest, ServerTimesAsJsonNumbers) {
    // As an answer brings them: numbers of a parsed JSON body.
    const auto parsed = [](const char *number) {
        // The number is pasted in as text, so forms such as 1e20 or a trailing .0 reach Qt's JSON
        // parser unchanged.
        return QJsonDocument::fromJson(QByteArray(R"({"translation":)") + number + "}").object().toVariantMap();
    };
    const qint64 ms = 1767261600000; // 2026-01-01 10:00:00 UTC
    // Time replaces an earlier known time, Unreadable erases it, OutOfRange throws. A fraction
    // decides between the first two: 1767261601000.0 is whole and is read, 1767261601000.5 is not.
    enum class Read { Time, Unreadable, OutOfRange };
    struct Case {
        const char *number;
        Read read;
    } cases[] = {
        {"1767261601000", Read::Time},
        {"1767261601000.0", Read::Time},
        {"1e20", Read::OutOfRange},
        {"-1e20", Read::OutOfRange},
        {"9223372036854775808", Read::OutOfRange}, // one beyond the 64-bit range
        {"9000000000000000", Read::OutOfRange},    // within 64 bits, beyond any date
        {"1767261601000.5", Read::Unreadable},
        {"1.5", Read::Unreadable},
    };
    createLogger();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const Instant known = fromEpochMs(ms);
        f().mergeLastModified(QVariantMap{{"translation", ms}}, true);
        LogCapture log;
        if (c.read == Read::OutOfRange) {
            // Ends the merge: the known time stands.
            EXPECT_THROW(f().mergeLastModified(parsed(c.number)), std::range_error);
            ASSERT_TRUE(f().serverLastModified("translation").has_value());
            EXPECT_EQ(*f().serverLastModified("translation"), std::optional<Instant>(known));
        } else {
            f().mergeLastModified(parsed(c.number));
            ASSERT_TRUE(f().serverLastModified("translation").has_value());
            const std::optional<Instant> expected =
                c.read == Read::Time ? std::optional<Instant>(fromEpochMs(ms + 1000)) : std::nullopt;
            EXPECT_EQ(*f().serverLastModified("translation"), expected);
            EXPECT_EQ(log.lines.size(), c.read == Read::Unreadable ? 1 : 0); // the erase is logged
        }
        // With none known, a number that is no time stores nothing.
        f().clearFetchState();
        if (c.read == Read::OutOfRange) EXPECT_THROW(f().mergeLastModified(parsed(c.number)), std::range_error);
        else f().mergeLastModified(parsed(c.number));
        // Above, the name kept an entry with no time in it; here, with no entry before, an
        // unreadable number creates none.
        EXPECT_EQ(f().serverLastModified("translation").has_value(), c.read == Read::Time);
    }
}

TEST(ParseServerDate, ZonelessIsUtc) {
    EXPECT_EQ(toEpochMs(*parseServerDate(QStringLiteral("2024-01-02 03:04:05"))), 1704164645000);
    // The offset is subtracted: 03:04:05 at +08:00 is 19:04:05 UTC on the day before, 28,800,000
    // ms less than the value above.
    EXPECT_EQ(toEpochMs(*parseServerDate(QStringLiteral("2024-01-02T03:04:05+08:00"))), 1704135845000);
    EXPECT_EQ(parseServerDate(QVariant()), std::nullopt);
    EXPECT_EQ(parseServerDate(QStringLiteral("soon")), std::nullopt);
    const auto micro = parseServerDate(QStringLiteral("2024-01-02T03:04:05.123456Z"));
    // Ticks are microseconds, so the remainder by one million is the fraction of the second, kept
    // to its sixth digit.
    EXPECT_EQ(micro->time_since_epoch().count() % 1000000, 123456);
}

} // namespace
} // namespace vesk::test
