// The configured notification list: identifiers, the filter's rules and the
// moments of what passes it.
#include "app/content/notificationfilter.h"
#include "app/content/notificationid.h"
#include "app/content/notificationtimeline.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(NotificationId, TextsAndIntegers) {
    // A text that is a plain decimal integer, with or without a sign, is its own identifier: "+7"
    // gives 7 and "-3" gives -3. Other text is hashed. "0x10" and " 5" count as such text, so
    // their expected values come from the hash function itself.
    const struct {
        const char *text;
        qint64 id;
    } cases[] = {
        {"abc", 979899},  {"hello", 1021893115}, {"promo", 444961524}, {"", 0},
        {"42", 42},       {"+7", 7},             {"-3", -3},           {"0x10", notificationIdFromText("0x10", qint64(1) << 31)},
        {" 5", notificationIdFromText(" 5", qint64(1) << 31)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(notificationIdOf(QString::fromUtf8(c.text)), c.id);
    }
    EXPECT_EQ(notificationIdFromText(QStringLiteral("abc"), qint64(1) << 31), 979899);
    // Long texts are summed in pieces and stay within the modulus.
    const QString longText(200, QChar(0xFFFF));
    // 0xFFFF is the largest value a QChar holds, so a sum that ran over on 200 of them would be
    // likely to show as a negative or too large result.
    const qint64 id = notificationIdFromText(longText, qint64(1) << 31);
    EXPECT_GE(id, 0);
    EXPECT_LT(id, qint64(1) << 31);
    // The same text must give the same number again, because stored identifiers are matched with
    // those of later lists.
    EXPECT_EQ(id, notificationIdFromText(longText, qint64(1) << 31));
}

// Turns the map into one text, so the identifiers and their flags are compared together.
QString stored(const OrderedMap &map) { return toCompactJson(QVariant::fromValue(map)); }

// QJsonObject walks its keys in sorted order, so the map is filled in that order and not as
// written. The tables below write their keys sorted to match. Text that is not an object gives an
// empty map.
OrderedMap storedFrom(const char *json) {
    OrderedMap out;
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    for (auto it = o.begin(); it != o.end(); ++it) out.insert(it.key(), it.value().toVariant());
    return out;
}

TEST(NotificationFilter, Rules) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC); // 2023-11-14 22:13:20 UTC
    NotificationFilterInputs inputs;
    inputs.appVersion = QStringLiteral("2.3.0");
    // Only "vip" matches. An include passes when one of its tags matches, so ["free","vip"] is
    // kept, and an exclude drops the record on a match, so "vip" goes and ["free"] stays.
    inputs.matchesAudience = [](const QVariant &tag) { return tag.toString() == QLatin1String("vip"); };
    inputs.now = now;
    // In the time window row, record 2 has not begun and 4 is over, while 5 began at 22:00, some
    // thirteen minutes before now. A moment that cannot be read, such as "soon" or "tomorrow",
    // drops the record instead of leaving that side of the window open.
    const struct {
        const char *name;
        // A record is disabled by true, 1, "on" or "true" in capitals, but not by "no". The value
        // "remove" also deletes the identifier from the stored map.
        const char *list;
        // Maps an identifier to whether it was stored as a delayed notification. In the first row
        // only the delayed 3 is added, as true; the one-offs 1 and 2 pass without being stored by
        // the filter.
        const char *storedBefore;
        QList<qint64> kept;
        const char *storedAfter;
    } cases[] = {
        {"one-offs and a delayed one", R"([{"id":1,"title":"A"},{"id":"2","title":"B"},{"id":3,"delay_time":"2"}])", "{}", {1, 2, 3},
         R"({"3":true})"},
        {"disabled in its forms", R"([{"id":1,"disabled":"TRUE"},{"id":2,"disabled":1},{"id":3,"disabled":"on"},{"id":4,"disabled":true},{"id":5,"disabled":"no"}])",
         "{}", {5}, "{}"},
        {"remove forgets the stored id", R"([{"id":5,"disabled":"remove"}])", R"({"5":false,"6":true})", {}, R"({"6":true})"},
        {"a stored one-off is skipped, a stored delayed one is not", R"([{"id":5},{"id":6,"delay_time":"1"}])",
         R"({"5":false,"6":true})", {6}, R"({"5":false,"6":true})"},
        {"a one-off id stored as delayed is skipped", R"([{"id":6}])", R"({"6":true})", {}, R"({"6":true})"},
        {"the same one-off id twice in one list", R"([{"id":8,"title":"first"},{"id":8,"title":"second"}])", "{}", {8}, "{}"},
        {"versions", R"([{"id":1,"min_version":"2.4"},{"id":2,"max_version":"2.2.9"},{"id":3,"min_version":"2.3.0","max_version":"2.3"}])",
         "{}", {3}, "{}"},
        {"audience", R"([{"id":1,"include":"loggedin"},{"id":2,"include":["free","vip"]},{"id":3,"exclude":"vip"},{"id":4,"exclude":["free"]}])",
         "{}", {2, 4}, "{}"},
        {"time window", R"([{"id":1,"start_time":0},{"id":2,"start_time":1800000000000},{"id":3,"end_time":"soon"},{"id":4,"end_time":1600000000000},{"id":5,"start_time":"2023-11-14T22:00:00Z","end_time":"2023-11-15 00:00:00"},{"id":6,"start_time":"tomorrow"}])",
         "{}", {1, 5}, "{}"},
        {"null fields count as absent", R"([{"id":9,"title":null,"delay_time":null,"include":null}])", "{}", {9}, "{}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The stored map is built anew for each row, so no row sees what an earlier one left
        // behind.
        const NotificationFilterOutcome out = filterNotificationList(QString::fromUtf8(c.list), storedFrom(c.storedBefore), inputs);
        // The text after << is evaluated only when the assertion fails, which is when there is an
        // error to read.
        ASSERT_FALSE(out.error.has_value()) << out.error->toStdString();
        QList<qint64> kept;
        for (const ConfiguredNotification &r : out.records) kept << r.notificationId;
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(stored(out.stored), QString::fromUtf8(c.storedAfter));
    }
}

TEST(NotificationFilter, ARecordCarriesItsFields) {
    NotificationFilterInputs inputs;
    inputs.matchesAudience = [](const QVariant &) { return false; };
    inputs.now = QDateTime::currentDateTimeUtc();
    const NotificationFilterOutcome out = filterNotificationList(
        QStringLiteral(R"([{"id":"promo","title":"T","payload":"P","url":"faq"},{"id":2,"delay_time":"x"},{"id":3,"delay_time":"4","delay_unit":"min"}])"),
        {}, inputs);
    ASSERT_EQ(out.records.size(), 3);
    // The identifier is the hash of "promo", the same number as in the identifier table. A one-off
    // gets the unit "days" too, though it has no delay.
    EXPECT_EQ(out.records[0], (ConfiguredNotification{"T", "P", 444961524, QStringLiteral("faq"), false, std::nullopt, "days"}));
    // A delay_time that is no integer still makes the record a delayed one, only without an
    // amount. The planning step then counts 7 of the unit.
    EXPECT_EQ(out.records[1], (ConfiguredNotification{"", "", 2, std::nullopt, true, std::nullopt, "days"}));
    // The text "4" becomes a number, but the unit is passed on as written and read only when the
    // moments are planned.
    EXPECT_EQ(out.records[2], (ConfiguredNotification{"", "", 3, std::nullopt, true, 4, "min"}));
}

TEST(NotificationFilter, AnyEntryOfTheWrongKindVoidsTheList) {
    NotificationFilterInputs inputs;
    // Matches everyone, so a record cannot drop out because of its audience and hide the error
    // under test.
    inputs.matchesAudience = [](const QVariant &) { return true; };
    inputs.now = QDateTime::currentDateTimeUtc();
    // title, url, min_version and delay_time must be texts when present. The delay_time of 2 as a
    // bare number voids its list even though the record before it is well formed.
    const struct {
        const char *list;
        const char *named; // what the error names
    } cases[] = {
        {R"({"id":1})", "array"},
        {"not json", "array"},
        {R"([{"id":1},2])", "object"},
        {R"([{"id":1,"title":"A"},{"id":"late","delay_time":2}])", "late"},
        {R"([{"id":"t","title":5}])", "\"title\""},
        {R"([{"id":"u","url":["x"]}])", "\"url\""},
        {R"([{"id":"v","min_version":2}])", "\"min_version\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list);
        const NotificationFilterOutcome out = filterNotificationList(QString::fromUtf8(c.list), storedFrom(R"({"1":true})"), inputs);
        ASSERT_TRUE(out.error.has_value());
        EXPECT_TRUE(out.error->contains(QString::fromUtf8(c.named))) << out.error->toStdString();
        // An error comes without any records, so a caller never gets half of a list to schedule.
        EXPECT_TRUE(out.records.isEmpty());
    }
}

TEST(NotificationTimeline, MomentsCountFromTheLaunch) {
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    // The texts stay empty in both helpers because only the moments are compared.
    auto oneOff = [](qint64 id) { return ConfiguredNotification{"", "", id, std::nullopt, false, std::nullopt, "days"}; };
    auto delayed = [](qint64 id, std::optional<qint64> amount, const char *unit) {
        return ConfiguredNotification{"", "", id, std::nullopt, true, amount, QString::fromUtf8(unit)};
    };
    // The first one-off is due 35 s after the launch and the next 5 s later: launched 10 s ago,
    // that leaves 25 and 30 s. After 2 minutes the 35 s are long over, so they come 5 and 10 s
    // from now. Delays count from the launch too: 3 "Min" leaves 180 - 10 = 170 s. Units ignore
    // case, and an unknown one such as "weeks" counts as days.
    const struct {
        const char *name;
        qint64 launchedAgoMs;
        // Shortens each wait: at 0.1 the 35 s become 3.5 s, which one second after the launch
        // leaves 2.5 s, and the step of 5 s becomes 0.5 s. One minute becomes 6 s and leaves 5 s.
        double scale;
        QList<ConfiguredNotification> records;
        // A delayed record whose time is over has no value here. It takes no place in the queue
        // either, so the one-off after it still gets the first slot at 25 s.
        QList<qint64> fromNowMs; // of each planned one, in order
    } cases[] = {
        {"launched 10 s ago", 10'000, 1.0, {oneOff(1), oneOff(2)}, {25'000, 30'000}},
        {"launched 2 minutes ago", 120'000, 1.0, {oneOff(1), oneOff(2)}, {5'000, 10'000}},
        {"whole seconds only", 10'400, 1.0, {oneOff(1)}, {24'000}},
        {"2 HOURS", 10'000, 1.0, {delayed(1, 2, "HOURS")}, {2 * 3600'000 - 10'000}},
        {"2 weeks are days", 10'000, 1.0, {delayed(1, 2, "weeks")}, {2 * 86400'000LL - 10'000}},
        {"no integer: 7 of the unit", 10'000, 1.0, {delayed(1, std::nullopt, "days")}, {7 * 86400'000LL - 10'000}},
        {"minutes and seconds", 10'000, 1.0, {delayed(1, 3, "Min"), delayed(2, 30, "s")}, {170'000, 20'000}},
        {"a delay already over", 10'000, 1.0, {delayed(1, 5, "sec"), oneOff(2)}, {25'000}},
        {"a tenth of the time", 1'000, 0.1, {oneOff(1), oneOff(2), delayed(3, 1, "m")}, {2'500, 3'000, 5'000}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PlannedNotification> planned = planNotifications(c.records, now.addMSecs(-c.launchedAgoMs), now, c.scale);
        QList<qint64> fromNow;
        for (const PlannedNotification &p : planned) fromNow << now.msecsTo(p.fireAt);
        EXPECT_EQ(fromNow, c.fromNowMs);
    }
    // A delay beyond any moment cannot be scheduled.
    const QList<PlannedNotification> huge = planNotifications({delayed(1, qint64(1) << 60, "days")}, now, now);
    // Unlike a delay that is already over, this record stays in the plan with an invalid moment,
    // so whoever schedules the plan has to check isValid() first.
    ASSERT_EQ(huge.size(), 1);
    EXPECT_FALSE(huge.first().fireAt.isValid());
}

} // namespace
