/*
 * Checks how a store product's price, title and period turn into the fields a plan carries for it.
 * The first two tests are tables over text functions: one cuts a decimal price to whole cents
 * inside a JSON text, the other breaks a long currency symbol off its number. The last test
 * attaches a product to a plan and finds both results there, as amount and displayPrice. Plain
 * values are enough, so no fixture is set up.
 */
#include "app/store/storeproduct.h"
#include "platform/storefacility.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(StoreProduct, AmountCarriesThePlanCentsAndEveryStoreCent) {
    struct Case {
        const char *code;
        const char *price;
        qint64 rmb;
        const char *amount;
    } cases[] = {
        {"USD", "19.99", 1990, R"({"rmb": 1990, "usd": 1999})"},
        {"USD", "0.29", 990, R"({"rmb": 990, "usd": 29})"},   // a double would give 28
        {"EUR", "4.355", 500, R"({"rmb": 500, "eur": 435})"}, // cut, not rounded
        {"JPY", "480", 2990, R"({"rmb": 2990, "jpy": 48000})"},
        {"HKD", " 38.5 ", 3990, R"({"rmb": 3990, "hkd": 3850})"},
        {"USD", "1,999.00", 1990, R"({"rmb": 1990, "usd": 0})"}, // not a decimal number
        {"USD", "", 1990, R"({"rmb": 1990, "usd": 0})"},
        {"USD", "99999999999999999999", 1990, R"({"rmb": 1990, "usd": 0})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.price);
        // The whole text is compared, so spaces, key order and the lower-case currency key count
        // too. Even yen are scaled by 100, which makes 480 into 48000. A price that does not parse
        // or does not fit in 64 bits gives 0 beside the unchanged rmb.
        EXPECT_EQ(storeAmountText(c.rmb, QLatin1String(c.code), QLatin1String(c.price)), QLatin1String(c.amount));
    }
}

TEST(StoreProduct, LetterPrefixStandsOnItsOwnLineOnlyForLongSymbols) {
    struct Case {
        const char *symbol;
        const char *text;
        const char *shown;
    } cases[] = {
        {"US$", "US$19.99", "US\n$19.99"},
        {"HK$", "HK$38.00", "HK\n$38.00"},
        {"US$", "$19.99", "$19.99"},    // no leading letters
        {"$", "US$19.99", "US$19.99"},  // a one-character symbol
        {"€", "EUR 4.99", "EUR 4.99"},
        {"CHF", "CHF 5.00", "CHF\n 5.00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The UTF-8 reading matters for "€": its three bytes become one character, while Latin-1
        // would make three and the symbol would count as long.
        EXPECT_EQ(splitCurrencyPrefix(QString::fromUtf8(c.symbol), QString::fromUtf8(c.text)), QString::fromUtf8(c.shown));
    }
}

TEST(StoreProduct, AttachedProductTakesTheStoreViewOfThePlan) {
    Plan plan;
    plan.rawName = QStringLiteral("{\"en\":\"Month\",\"cn\":\"月度\"}");
    plan.rmb = 1990;
    StoreProduct product;
    product.id = QStringLiteral("vip.month");
    product.priceText = QStringLiteral("US$19.99");
    product.rawPrice = QStringLiteral("19.99");
    product.currencyCode = QStringLiteral("USD");
    product.currencySymbol = QStringLiteral("US$");
    product.subscriptionGroup = QStringLiteral("g1");
    product.period = StoreProduct::Period{1, StoreProduct::PeriodUnit::Month};

    attachStoreProduct(plan, nullptr, QStringLiteral("en"));
    EXPECT_FALSE(plan.storeProduct);

    attachStoreProduct(plan, &product, QStringLiteral("en"));
    ASSERT_TRUE(plan.storeProduct);
    EXPECT_EQ(plan.storeProduct->productId, QStringLiteral("vip.month"));
    EXPECT_EQ(plan.storeProduct->name, QStringLiteral("Month")); // the store gave no title
    EXPECT_EQ(plan.storeProduct->displayPrice, QStringLiteral("US\n$19.99"));
    EXPECT_EQ(plan.storeProduct->amount, QStringLiteral(R"({"rmb": 1990, "usd": 1999})"));
    EXPECT_TRUE(plan.storeProduct->subscription);
    EXPECT_EQ(plan.storeProduct->periodUnits, 1);
    EXPECT_EQ(plan.storeProduct->periodUnit, QStringLiteral("month"));

    // The product still has its period here, so clearing the group alone must empty the period
    // fields, including those the first attach filled.
    product.title = QStringLiteral("VIP Month");
    product.subscriptionGroup.clear();
    attachStoreProduct(plan, &product, QStringLiteral("en"));
    EXPECT_EQ(plan.storeProduct->name, QStringLiteral("VIP Month"));
    EXPECT_FALSE(plan.storeProduct->subscription);
    EXPECT_FALSE(plan.storeProduct->periodUnits);
    EXPECT_FALSE(plan.storeProduct->periodUnit);
}

} // namespace
