/*
 * Feeds small plan entries through parsePlan and checks what the price functions make of them, so
 * parsing, totals and formatting are tested as one path. Amounts are whole cents until they are
 * formatted as text. One table covers prices in yuan, and a second test covers currency names and
 * the text a store supplies.
 */
#include "app/store/planprice.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

Plan planOf(const char *priceJson, qint64 link = 1) {
    QVariantMap entry{{QStringLiteral("pid"), QStringLiteral("7")}, {QStringLiteral("price"), QString::fromUtf8(priceJson)},
                      {QStringLiteral("link"), link}};
    return parsePlan(entry);
}

TEST(PlanPrice, PricesTotalsAndListPricesInCents) {
    struct Case {
        const char *what;
        const char *price;
        qint64 link;
        qint64 devices;
        qint64 cents;
        const char *total;
        std::optional<qint64> list;
        const char *listText;
        bool hasList;
    } cases[] = {
        {"one device", "{\"rmb\":1990}", 1, 1, 1990, "¥19.9", std::nullopt, "¥19.9", false},
        {"three devices", "{\"rmb\":1990}", 1, 3, 1990, "¥59.7", std::nullopt, "¥19.9", false},
        {"plan of two for five", "{\"rmb\":3990,\"rmb_display\":4990}", 2, 5, 3990, "¥99.75", 4990, "¥49.9", true},
        {"a plan of no devices counts as one", "{\"rmb\":1000}", 0, 2, 1000, "¥20", std::nullopt, "¥10", false},
        {"text cents cut to whole cents", "{\"rmb\":\"1999.9\"}", 1, 1, 1999, "¥19.99", std::nullopt, "¥19.99", false},
        {"list price equal to the price", "{\"rmb\":500,\"rmb_display\":500}", 1, 1, 500, "¥5", 500, "¥5", false},
        {"list price without rmb", "{\"rmb_display\":500}", 1, 1, 0, "¥0", std::nullopt, "¥0", false},
        {"unreadable price", "{\"rmb\":\"abc\"}", 1, 1, 0, "¥0", std::nullopt, "¥0", false},
        {"no price map", "", 1, 1, 0, "¥0", std::nullopt, "¥0", false},
        {"thousands", "{\"rmb\":12345678}", 1, 1, 12345678, "¥123,456.78", std::nullopt, "¥123,456.78", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Plan plan = planOf(c.price, c.link);
        EXPECT_EQ(planPrice(plan), c.cents);
        // The total spreads the plan's price over its own devices before scaling: 3990 for two
        // devices and an order of five gives 3990 * 5 / 2 = 9975, shown as ¥99.75. A link of 0
        // divides as 1, so 1000 * 2 shows ¥20.
        EXPECT_EQ(formatPlanPrice(plan, false, planTotal(plan, c.devices)), QString::fromUtf8(c.total));
        EXPECT_EQ(listPlanPrice(plan), c.list);
        EXPECT_EQ(listPriceText(plan, false), QString::fromUtf8(c.listText));
        // A parsed list price is not enough: it must also differ from the price, so 500 against
        // 500 gives false while 4990 against 3990 gives true.
        EXPECT_EQ(hasListPrice(plan, false), c.hasList);
    }
}

TEST(PlanPrice, CnyReadsAsRmbAndStorePricesWinInStoreMode) {
    Plan plan = planOf("{\"rmb\":1990,\"rmb_display\":2990}");
    EXPECT_EQ(planPrice(plan, QStringLiteral("CNY")), 1990);
    // A currency the price map lacks gives 0, not the rmb amount.
    EXPECT_EQ(planPrice(plan, QStringLiteral("usd")), 0);
    // In store mode the list price shows while the store has no price text.
    EXPECT_TRUE(hasListPrice(plan, true));
    plan.storeProduct = StoreProductInfo{};
    plan.storeProduct->displayPrice = QStringLiteral("$2.99");
    // The store's text replaces both prices, but only when store mode is asked for.
    EXPECT_EQ(formatPlanPrice(plan, true), QStringLiteral("$2.99"));
    EXPECT_EQ(formatPlanPrice(plan), QStringLiteral("¥19.9"));
    EXPECT_EQ(listPriceText(plan, true), QStringLiteral("$2.99"));
    EXPECT_FALSE(hasListPrice(plan, true));
}

} // namespace
