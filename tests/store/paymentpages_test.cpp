/*
 * Checks the plain functions behind the payment pages with values alone: no backend, window or
 * signed-in user takes part. Most checks compare one input with the text, list or verdict it
 * gives. For a payment result, a URL becomes RouteParams, then PaymentStatusArgs, which
 * paymentSucceeded judges.
 */
#include "app/store/paymentmethods.h"
#include "app/store/paymentresultstate.h"
#include "app/store/pendingpaymentstate.h"
#include "app/store/storestate.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(PaymentMethods, ListsAreLowerCasedTrimmedAndSkipEmptyNames) {
    struct Case {
        std::optional<QString> value;
        QStringList methods;
    } cases[] = {
        {QStringLiteral("CreditCard | USDT"), {"creditcard", "usdt"}},
        {QStringLiteral("alipay|"), {"alipay"}},
        {QStringLiteral("alipay||wechat"), {"alipay", "wechat"}},
        {QStringLiteral(" | "), {}},
        {QStringLiteral(""), {}},
        {std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.value_or(QStringLiteral("<none>")).toStdString());
        EXPECT_EQ(parsePaymentMethods(c.value), c.methods);
    }
    // The file need not share the method's name: creditcard has card.png.
    EXPECT_EQ(paymentMethodIcon(QStringLiteral("creditcard")), QStringLiteral("assets/images/icons/card.png"));
    EXPECT_EQ(paymentMethodIcon(QStringLiteral("usdt")), QStringLiteral("assets/images/icons/usdt.png"));
}

TEST(PaymentMethods, NumberedLinesAlignToTheStart) {
    // It takes two numbered lines; a lone step 1 under a heading does not count.
    EXPECT_TRUE(hasNumberedLines(QStringLiteral("Steps:\n1. open\n2. pay")));
    EXPECT_FALSE(hasNumberedLines(QStringLiteral("Steps:\n1. open")));
    EXPECT_FALSE(hasNumberedLines(QStringLiteral("one line")));
    EXPECT_FALSE(hasNumberedLines(QString()));
}

TEST(PaymentResult, OutcomeOfStatusAndSuccess) {
    struct Case {
        const char *status;
        std::optional<bool> success;
        bool successful;
    } cases[] = {
        {"success", std::nullopt, true},
        {"success", false, false},
        {"not_receive", true, true},
        {"not_receive", std::nullopt, false},
        {"Success", std::nullopt, false}, // exact words only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        PaymentStatusArgs args;
        args.status = QLatin1String(c.status);
        args.success = c.success;
        // A given success flag outranks the status: success with false fails, not_receive with
        // true succeeds. The word decides only without a flag.
        EXPECT_EQ(paymentSucceeded(args), c.successful);
    }
}

TEST(PaymentResult, ArgumentsDefaultToNotReceived) {
    const PaymentStatusArgs none = parsePaymentStatusArgs(RouteParams::from(QUrl(QStringLiteral("/paymentStatus")), {}));
    EXPECT_EQ(none.status, QStringLiteral("not_receive"));
    EXPECT_FALSE(none.link.has_value());
    EXPECT_FALSE(paymentSucceeded(none));
    const PaymentStatusArgs viaUrl =
        parsePaymentStatusArgs(RouteParams::from(QUrl(QStringLiteral("/paymentStatus?url=https://x.test&success=1")), {}));
    EXPECT_EQ(viaUrl.link, QStringLiteral("https://x.test"));
    EXPECT_TRUE(paymentSucceeded(viaUrl));
}

TEST(PendingPayment, AmountsCountdownsAndLoggedAddresses) {
    // Amounts count millionths: 12500000 is 12.5. Trailing zeros go, but one decimal stays, as in
    // 12.0.
    EXPECT_EQ(usdtAmountText(12000000), QStringLiteral("12.0"));
    EXPECT_EQ(usdtAmountText(12500000), QStringLiteral("12.5"));
    EXPECT_EQ(usdtAmountText(1), QStringLiteral("0.000001"));
    EXPECT_EQ(usdtAmountText(2763888), QStringLiteral("2.763888"));
    EXPECT_EQ(hmsText(29 * 60 * 1000), QStringLiteral("0:29:00"));
    // The seconds make 25 h, 1 min and 1 s: hours run on past 24, and the 999 ms are cut, not
    // rounded up.
    EXPECT_EQ(hmsText((25 * 3600 + 61) * 1000 + 999), QStringLiteral("25:01:01"));
    EXPECT_EQ(hmsText(-5), QStringLiteral("0:00:00"));
    // The log keeps scheme, host and a port other than the default; path and query, which can
    // carry an order id or token, go. Text that is no web address keeps its first ten characters.
    EXPECT_EQ(paymentAddressForLog(QStringLiteral("https://pay.x:8443/c/1?oid=9")), QStringLiteral("https://pay.x:8443"));
    EXPECT_EQ(paymentAddressForLog(QStringLiteral("https://pay.x/c/1?token=secret")), QStringLiteral("https://pay.x"));
    EXPECT_EQ(paymentAddressForLog(QStringLiteral("http://pay.x:80/")), QStringLiteral("http://pay.x"));
    EXPECT_EQ(paymentAddressForLog(QStringLiteral("TSimVeskWalletAddress0000")), QStringLiteral("TSimVeskWa"));
}

TEST(PendingPayment, ARouteNamesTheOrderOnly) {
    // Only oid is taken from the link, so it cannot set the pay address or amount. Without an oid
    // the key is still there, with an empty value.
    const QVariantMap fromLink = pendingPaymentRouteArgs(
        RouteParams::from(QUrl(QStringLiteral("/paymentPending?oid=o1&payurl=https://evil.test&amount=5&qrcode=1")), {}));
    EXPECT_EQ(fromLink, (QVariantMap{{QStringLiteral("oid"), QStringLiteral("o1")}}));
    EXPECT_EQ(pendingPaymentRouteArgs(RouteParams::from(QUrl(QStringLiteral("/paymentPending")), {})),
              (QVariantMap{{QStringLiteral("oid"), QString()}}));
}

} // namespace
