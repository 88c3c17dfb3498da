/*
 * Drives the simulated backend's shop over its HTTP routes: price lists, web and crypto checkouts,
 * payment of an order, and app store receipts. A checkout opens a pending order, and the oid in
 * its reply is the key to what follows: order() reads the order back by it and
 * backend.markOrderPaid() turns it to "enable". The client plays the app, while the backend object
 * scripts refusals and payments in process. A scripted refusal has a limited count, so the order
 * of requests within a test matters.
 */
#include "simtest.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {
namespace {

const QString kWebPay = QStringLiteral("/light/spy/pay/v2?pid=");

using SimCheckout = SimTest;

TEST_F(SimCheckout, PriceListsByMethod) {
    const QJsonArray buy = client.get(kDispatch + "price&method=buy&token=").json().value("prices").toArray();
    const QJsonArray points = client.get(kDispatch + "price&method=point&token=tok-free").json().value("prices").toArray();
    QStringList buyPids, pointPids;
    for (const QJsonValue &p : buy) buyPids << p.toObject().value("pid").toString();
    for (const QJsonValue &p : points) pointPids << p.toObject().value("pid").toString();
    // The lists are compared with their order, so a plan that is added, dropped or moved fails
    // here. Plan ids must arrive as strings; toString() would read a numeric one as empty.
    EXPECT_EQ(buyPids, (QStringList{"7", "8", "12", "14"}));
    EXPECT_EQ(pointPids, (QStringList{"13", "15"}));
    // The price is JSON text inside a string, not a nested object. Plan 13, the first in this
    // list, costs 120 points.
    EXPECT_EQ(points.first().toObject().value("price").toString(), QStringLiteral("{\"points\":120}"));
    EXPECT_EQ(client.get(kDispatch + "price&method=buy&token=tok-nobody").text("reason"), QStringLiteral("invalid token"));
}

TEST_F(SimCheckout, WebAndCryptoCheckoutsOpenPendingOrders) {
    // The count of 1 is spent by the first request, so "scripted refusal" must stay the first
    // case; the same plan and payment method are accepted right after it.
    backend.setReason(QStringLiteral("/light/spy/pay/v2"), QStringLiteral("system busy"), 1);
    const QString tail = QStringLiteral("&token=tok-free");
    struct Case {
        const char *what;
        QString target;
        std::optional<QString> refused;
        qint64 amount = 0;
        bool qrcode = false;
    } cases[] = {
        {"scripted refusal", kWebPay + "7&currency=&method=creditcard&link=0" + tail, QStringLiteral("system busy")},
        {"browser payment for three devices", kWebPay + "7&currency=&method=creditcard&link=2" + tail, std::nullopt, 5970, false},
        {"QR code payment", kWebPay + "12&currency=&method=alipay&link=0" + tail, std::nullopt, 3990, true},
        {"unknown plan", kWebPay + "99&currency=&method=alipay&link=0" + tail, QStringLiteral("not found pid")},
        {"points plan", kWebPay + "13&currency=&method=alipay&link=0" + tail, QStringLiteral("not found pid")},
        {"method not offered", kWebPay + "7&currency=&method=paypal&link=0" + tail, QStringLiteral("not found payment")},
        {"too many devices", kWebPay + "7&currency=&method=alipay&link=21" + tail, QStringLiteral("invalid input")},
        {"negative devices", kWebPay + "7&currency=&method=alipay&link=-1" + tail, QStringLiteral("invalid input")},
        {"unknown token", kWebPay + "7&currency=&method=alipay&link=0&token=tok-nobody", QStringLiteral("invalid token")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QJsonObject reply = client.get(c.target).json();
        if (c.refused) {
            EXPECT_EQ(reply.value("reason").toString(), *c.refused);
            continue;
        }
        ASSERT_EQ(reply.value("status").toString(), QStringLiteral("ok"));
        const QString oid = reply.value("oid").toString();
        // link counts the devices beyond the first: plan 7 costs 1990, so link=2 gives 1990 * (2 +
        // 1) = 5970, while link=0 leaves plan 12 at its single price of 3990.
        EXPECT_EQ(reply.value("amount").toInteger(), c.amount);
        EXPECT_EQ(reply.value("expire").toInt(), 30);
        EXPECT_EQ(reply.value("mode").toString() == QLatin1String("QRCODE"), c.qrcode);
        EXPECT_TRUE(reply.value("payurl").toString().endsWith(oid));
        EXPECT_EQ(order("tok-free", oid).value("state").toString(), QStringLiteral("pending"));
    }

    OrderedMap crypto{{"token", "tok-free"}, {"method", "usdt"}, {"pid", "7"}, {"currency", QVariant()}, {"link", "0"}, {"app", "vesk"}};
    const QJsonObject paid = client.post(QStringLiteral("/api/v3/pay"), crypto, 3).json();
    // The result is 2763888, because integer division drops the remainder. LL keeps the product in
    // 64 bits: 1990 would still fit a 32-bit int, but a price of 3990 would give 3990000000 and
    // overflow it.
    EXPECT_EQ(paid.value("amount").toInteger(), 1990LL * 1000000 / 720); // millionths of a USDT
    EXPECT_EQ(paid.value("payurl").toString(), backend.fixtureObject("checkout").value("usdt_address").toString());
    EXPECT_EQ(client.post(QStringLiteral("/api/v3/pay"), crypto, 2).status, 403); // signed as version 2
}

TEST_F(SimCheckout, APaidOrderIsEnabledAndCreditsTheAccount) {
    const QString oid = client.get(kWebPay + "8&currency=&method=creditcard&link=0&token=tok-free").text("oid");
    ASSERT_FALSE(oid.isEmpty());
    EXPECT_FALSE(backend.markOrderPaid(QStringLiteral("sim-nothing")));
    ASSERT_TRUE(backend.markOrderPaid(oid));
    EXPECT_FALSE(backend.markOrderPaid(oid)); // paid once
    const QJsonObject paid = order("tok-free", oid);
    EXPECT_EQ(paid.value("state").toString(), QStringLiteral("enable"));
    // The absolute value lets the pay time lie up to 60 seconds on either side of the test's
    // clock.
    EXPECT_LE(std::abs(sim::parseServerDate(paid.value("paytime").toString()).secsTo(QDateTime::currentDateTimeUtc())), 60);
    const QJsonObject status = client.get(kDispatch + "status&token=tok-free").json();
    EXPECT_EQ(status.value("user").toObject().value("access").toObject().value("type").toString(), QStringLiteral("regular"));
    // The accesses answer lists it among the user's orders.
    bool listed = false;
    for (const QJsonValue &v : client.get(kDispatch + "accesses&token=tok-free").json().value("accesses").toArray())
        listed |= v.toObject().value("oid").toString() == oid && v.toObject().value("state").toString() == QLatin1String("enable");
    EXPECT_TRUE(listed);
}

TEST_F(SimCheckout, StoreReceiptsFollowTheScriptedVerdicts) {
    // The first and second delivery spend these two refusals, so the third succeeds. The unknown
    // token and the empty receipt are sent earlier without using up either, so those checks have
    // to answer ahead of the script.
    backend.setReason(QStringLiteral("/api/app/pay"), QStringLiteral("receipt_verification_error_retryable"), 2);
    auto receipt = [](const char *token, const char *data) {
        return OrderedMap{{"token", token},    {"method", "appstore"}, {"verificationData", data}, {"bid", "com.lumoviq.app"},
                          {"pid", "vip.monthly"}, {"mappedPid", "12"}, {"name", "VIP"},           {"amount", "{\"rmb\":3990}"}};
    };
    struct Case {
        const char *what;
        OrderedMap body;
        int status;
        QString message;
    } cases[] = {
        {"unknown token", receipt("tok-nobody", "r1"), 401, QStringLiteral("invalid token")},
        {"no receipt", receipt("tok-free", ""), 400, QStringLiteral("invalid bill")},
        {"first delivery", receipt("tok-free", "r1"), 400, QStringLiteral("receipt_verification_error_retryable")},
        {"second delivery", receipt("tok-free", "r1"), 400, QStringLiteral("receipt_verification_error_retryable")},
        {"third delivery", receipt("tok-free", "r1"), 200, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SimReply reply = client.post(QStringLiteral("/api/app/pay"), c.body);
        EXPECT_EQ(reply.status, c.status);
        // The accepted delivery has {} as its message. Qt treats a null and an empty QString as
        // equal, so this holds as long as no error text comes back.
        EXPECT_EQ(reply.errorMessage(), c.message);
        if (c.status == 200) {
            const QString oid = reply.json().value("data").toObject().value("oid").toString();
            // An accepted receipt needs no separate payment step: its order is enabled at once,
            // unlike the pending one of a web checkout.
            EXPECT_EQ(order("tok-free", oid).value("state").toString(), QStringLiteral("enable"));
        }
    }
}

} // namespace
} // namespace vesk::test
