/*
 * Checks how backend entries become plan and access records and how lists of them are ordered.
 * Each reading case turns a JSON text into a map, parses it and hands the record to its own check,
 * because the cases look at different fields. The sorting tests use the comparison functions as a
 * less-than for a stable sort, so records that compare equal must keep their input order.
 */
#include "app/store/access.h"
#include "app/store/plan.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Text that is not a JSON object gives an empty map without any error, so a slip in a case's text
// shows up as missing fields.
QVariantMap json(const char *text) { return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap(); }
// Passed to parseAccess as the present moment, which keeps the seconds left independent of the
// machine's clock.
const Instant kNow = Instant(std::chrono::seconds(1714564800)); // 2024-05-01 12:00:00 UTC

TEST(PlanRecord, Reading) {
    struct Case {
        const char *what;
        const char *entry;
        std::function<void(const Plan &)> check;
    } cases[] = {
        {"ID when id is missing", R"({"ID":12})", [](const Plan &p) { EXPECT_EQ(p.id, QStringLiteral("12")); }},
        {"id wins", R"({"id":"a","ID":12})", [](const Plan &p) { EXPECT_EQ(p.id, QStringLiteral("a")); }},
        {"bad weight", R"({"weight":"abc"})", [](const Plan &p) { EXPECT_EQ(p.weight, 100); }},
        {"decimal weight", R"({"weight":5.5})", [](const Plan &p) { EXPECT_EQ(p.weight, 5.5); }},
        {"no price", R"({"id":1})",
         [](const Plan &p) {
             // A missing price reads as an empty map, which differs from the unset price left by a
             // value that is not an object.
             ASSERT_TRUE(p.price.has_value());
             EXPECT_TRUE(p.price->isEmpty());
             EXPECT_EQ(p.rmb, 0);
         }},
        {"price not an object stops reading", R"({"id":1,"pid":"2","type":"vip","method":"m","weight":3,"price":"[1]","time":5,"link":2,"name":"N"})",
         [](const Plan &p) {
             // Reading stops at the price, so the order of fields in parsePlan matters: id, type
             // and weight come before it and are kept, while time, link and name come later and
             // stay at their defaults.
             EXPECT_EQ(p.id, QStringLiteral("1"));
             EXPECT_EQ(p.type, QStringLiteral("vip"));
             EXPECT_EQ(p.weight, 3);
             EXPECT_FALSE(p.price.has_value());
             EXPECT_EQ(p.time, 0);
             EXPECT_EQ(p.link, 0);
             EXPECT_TRUE(p.rawName.isEmpty());
         }},
        {"cents truncate without binary fractions", R"({"price":"{\"rmb\":\"1990.7\",\"rmb_display\":\"19.99\"}"})",
         [](const Plan &p) {
             // Fractions of a cent are dropped, not rounded: 1990.7 gives 1990 and 19.99 gives 19.
             EXPECT_EQ(p.rmb, 1990);
             EXPECT_EQ(p.rmb_display, 19);
         }},
        {"popular only as JSON true", R"({"price":"{\"popular\":\"true\",\"recommended\":true}"})",
         [](const Plan &p) {
             // The text "true" does not count; only the JSON boolean sets the flag.
             EXPECT_FALSE(p.popular);
             EXPECT_TRUE(p.recommended);
         }},
        {"bonus time", R"({"time":43200,"price":"{\"time_display\":30240}"})", [](const Plan &p) { EXPECT_EQ(p.bonusTime, 12960); }},
        {"price as an object", R"({"price":{"rmb":990}})", [](const Plan &p) { EXPECT_EQ(p.rmb, 990); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // For the bonus time case this yields 43200 - 30240 = 12960, the part of the plan's time
        // beyond the displayed time.
        c.check(parsePlan(json(c.entry)));
    }
}

TEST(PlanRecord, NamesAndStoreIds) {
    EXPECT_EQ(planName(QStringLiteral(R"({"en":"Basic","cn":"Base"})"), QStringLiteral("en")), QStringLiteral("Basic"));
    // The code zh_hans finds its name under the key cn.
    EXPECT_EQ(planName(QStringLiteral(R"({"en":"Basic","cn":"Base"})"), QStringLiteral("zh_hans")), QStringLiteral("Base"));
    // A map without the language gives an empty name and does not fall back to another language.
    EXPECT_EQ(planName(QStringLiteral(R"({"fr":"Base"})"), QStringLiteral("en")), QString());
    // Text that is no JSON map is itself the name.
    EXPECT_EQ(planName(QStringLiteral("Basic"), QStringLiteral("en")), QStringLiteral("Basic"));
    const auto entry = json(R"({"desc":"{\"seo\":[\"a\",\"b\"]}"})");
    // Store ids are read only when the second argument asks for them, and seo must be a list: a
    // single text gives none.
    EXPECT_TRUE(parsePlan(entry, false).storeProductIds.isEmpty());
    EXPECT_EQ(parsePlan(entry, true).storeProductIds, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(parsePlan(json(R"({"desc":"{\"seo\":\"a\"}"})"), true).storeProductIds.isEmpty());
}

TEST(PlanRecord, SortIsAStrictWeakOrder) {
    auto plan = [](double w, qint64 rmb, const char *pid) {
        Plan p;
        p.weight = w;
        p.rmb = rmb;
        // A null pid leaves the field unset, which is a different case from a pid that is not a
        // number.
        if (pid) p.pid = QString::fromLatin1(pid);
        return p;
    };
    QList<Plan> plans{plan(2, 500, "1"), plan(1, 990, "1"), plan(1, 1990, "1"), plan(1, 990, "7"), plan(1, 990, "12"),
                      plan(1, 990, "x"), plan(1, 990, nullptr)};
    // The order is weight ascending, then price descending, then pid descending as a number, so 12
    // comes before 7, where a text comparison would put it after.
    std::stable_sort(plans.begin(), plans.end(), [](const Plan &a, const Plan &b) { return comparePlans(a, b) < 0; });
    QStringList order;
    for (const Plan &p : plans) order << QStringLiteral("%1/%2/%3").arg(p.weight).arg(p.rmb).arg(p.pid.value_or(QStringLiteral("-")));
    EXPECT_EQ(order, (QStringList{"1/1990/1", "1/990/12", "1/990/7", "1/990/1", "1/990/x", "1/990/-", "2/500/1"}));
    // Pids that are not numbers are equal among themselves and sort after the numbers. Were they
    // equal to every pid, x would tie with both 7 and 1 although those two differ, which
    // std::stable_sort does not allow.
    EXPECT_EQ(comparePlans(plan(1, 990, "x"), plan(1, 990, nullptr)), 0);
}

TEST(AccessRecord, Reading) {
    struct Case {
        const char *what;
        const char *entry;
        std::function<void(const Access &)> check;
    } cases[] = {
        {"end 0.4 s ahead", R"({"end":"2024-05-01 12:00:00.400"})", [](const Access &a) { EXPECT_EQ(a.secondsLeft, 0); }},
        {"end in the past", R"({"end":"2024-04-01 12:00:00"})", [](const Access &a) { EXPECT_EQ(a.secondsLeft, 0); }},
        {"end ahead", R"({"end":"2024-05-01 12:01:00"})", [](const Access &a) { EXPECT_EQ(a.secondsLeft, 60); }},
        {"no end", R"({})", [](const Access &a) { EXPECT_EQ(a.secondsLeft, 0); }},
        {"pay time is UTC", R"({"paytime":"2024-05-01 12:00:00"})", [](const Access &a) { EXPECT_EQ(a.payTime, kNow); }},
        {"bad pay time", R"({"paytime":"soon"})", [](const Access &a) { EXPECT_FALSE(a.payTime.has_value()); }},
        {"amount in cents", R"({"payamount":"{\"rmb\":3000}"})", [](const Access &a) { EXPECT_EQ(a.rmb, 3000); }},
        {"no amount", R"({})",
         [](const Access &a) {
             ASSERT_TRUE(a.payAmount.has_value());
             EXPECT_TRUE(a.payAmount->isEmpty());
             EXPECT_EQ(a.rmb, 0);
         }},
        {"per-language name", R"({"name":"{\"en\":\"Year\",\"cn\":\"Nian\"}"})", [](const Access &a) { EXPECT_EQ(a.name, QStringLiteral("Year")); }},
        {"bad name keeps the amount", R"({"name":"{oops","payamount":"{\"rmb\":5}"})",
         [](const Access &a) {
             // Unlike a plan's bad price, a bad name does not end the reading.
             EXPECT_TRUE(a.name.isEmpty());
             EXPECT_EQ(a.rmb, 5);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Against kNow, an end at 12:01:00 leaves 60 seconds, 0.4 seconds is cut to 0 and a past
        // end gives 0, not a negative number.
        c.check(parseAccess(json(c.entry), QStringLiteral("en"), kNow));
    }
}

TEST(AccessRecord, SortNewestFirstAndMissingTimesLastAndEqual) {
    auto access = [](const char *oid, std::optional<qint64> paid) {
        Access a;
        a.oid = QString::fromLatin1(oid);
        if (paid) a.payTime = Instant(std::chrono::seconds(*paid));
        return a;
    };
    QList<Access> list{access("none1", std::nullopt), access("old", 100), access("none2", std::nullopt), access("new", 200),
                       access("new2", 200)};
    std::stable_sort(list.begin(), list.end(), [](const Access &a, const Access &b) { return compareAccesses(a, b) < 0; });
    QStringList order;
    for (const Access &a : list) order << *a.oid;
    // The two records paid at 200 keep their input order, then comes 100, then the unpaid ones as
    // they were given.
    EXPECT_EQ(order, (QStringList{"new", "new2", "old", "none1", "none2"}));
    // Two missing times must tie; if each came before the other the sort's precondition would be
    // broken.
    EXPECT_EQ(compareAccesses(access("a", std::nullopt), access("b", std::nullopt)), 0);
}

} // namespace
