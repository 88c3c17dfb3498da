/*
 * Tests the ways to script the simulated backend while it runs, first by calls on the backend
 * object and then by control requests over HTTP. Each script is judged by its effect: after it is
 * set, the client asks an ordinary endpoint and the answer must have changed accordingly. Scripts
 * pile up on the one backend of a test until a reset brings the fixture's answers back, so the
 * order of the steps is part of the test.
 */
#include "simtest.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

namespace vesk::test {
namespace {

class SimControl : public SimTest {
protected:
    // Each call makes a fresh request and returns the answer by value, so a result kept earlier,
    // like fixture in the first test, isn't changed by later overrides.
    QJsonObject config() const { return client.get(kDispatch + "const&active=true").json(); }
    QJsonObject kv() const { return config().value("const").toObject().value("kv").toObject(); }
};

TEST_F(SimControl, ConfigurationOverridesInProcess) {
    const QJsonObject fixture = config();
    backend.setConfigValue(QStringLiteral("guest_mode_status"), QStringLiteral("off"));
    backend.setConfigValue(QStringLiteral("shop_popup"), QStringLiteral("<b>Sale</b>"));
    // std::nullopt removes the key from the answer altogether: contains() must be false below,
    // which an empty value wouldn't satisfy.
    backend.setConfigValue(QStringLiteral("backup_domain"), std::nullopt);
    backend.setUpdateBlock({{"version", "9.9.9"}, {"force_version", "9.0.0"}, {"message", "New"}, {"url", "https://x.test/manifest.json"}});
    backend.setLastModified(QStringLiteral("translation"), QStringLiteral("2030-01-01 00:00:00"));

    const QJsonObject changed = config();
    const QJsonObject values = changed.value("const").toObject().value("kv").toObject();
    EXPECT_EQ(values.value("guest_mode_status").toString(), QStringLiteral("off"));
    EXPECT_EQ(values.value("shop_popup").toString(), QStringLiteral("<b>Sale</b>"));
    EXPECT_FALSE(values.contains("backup_domain"));
    // An override touches just the key it names, so payment_methods and the modification time of
    // config must still match the fixture.
    EXPECT_EQ(values.value("payment_methods"), fixture.value("const").toObject().value("kv").toObject().value("payment_methods"));
    EXPECT_EQ(changed.value("const").toObject().value("update").toObject().value("version").toString(), QStringLiteral("9.9.9"));
    EXPECT_EQ(changed.value("last_modified").toObject().value("translation").toString(), QStringLiteral("2030-01-01 00:00:00"));
    EXPECT_EQ(changed.value("last_modified").toObject().value("config"), fixture.value("last_modified").toObject().value("config"));
    // What the endpoints read is what the client is told.
    backend.setConfigValue(QStringLiteral("payment_methods"), QStringLiteral("paypal"));
    EXPECT_EQ(client.get(QStringLiteral("/light/spy/pay/v2?pid=7&currency=&method=creditcard&link=0&token=tok-free")).text("reason"),
              QStringLiteral("not found payment"));

    backend.resetScript();
    // This compares the whole answer, so the removed backup_domain has to come back and the update
    // block has to be the fixture's again.
    EXPECT_EQ(config(), fixture);
}

TEST_F(SimControl, EveryScriptOverHttp) {
    // One control request and the effect it must have. The steps aren't reset in between and later
    // ones build on earlier ones: the check-in accepted in "reason once" makes the order sim-o1,
    // which "pay time of an order" then moves back 25 hours.
    struct Step {
        const char *what;
        QString route;
        QJsonObject body;
        std::function<void()> check;
    } steps[] = {
        {"configuration", "config",
         {{"kv", QJsonObject{{"checkin_status", "off"}, {"referral_link", QJsonValue()}}},
          {"update", QJsonObject{{"version", "2.0.0"}}},
          {"last_modified", QJsonObject{{"config", "now"}}}},
         [&] {
             const QJsonObject c = config();
             EXPECT_EQ(c.value("const").toObject().value("kv").toObject().value("checkin_status").toString(), QStringLiteral("off"));
             // A JSON null in kv removes the key, the HTTP counterpart of std::nullopt in
             // setConfigValue().
             EXPECT_FALSE(c.value("const").toObject().value("kv").toObject().contains("referral_link"));
             EXPECT_EQ(c.value("const").toObject().value("update").toObject().value("version").toString(), QStringLiteral("2.0.0"));
             // The request said "now", which the backend turns into a server date, so it is
             // compared with the clock to within 60 seconds instead of as text.
             const QDateTime told = sim::parseServerDate(c.value("last_modified").toObject().value("config").toString());
             EXPECT_LE(std::abs(told.secsTo(QDateTime::currentDateTimeUtc())), 60);
         }},
        {"reason once", "reason", {{"path", "/light/dispatch/v2?cmd=checkin"}, {"reason", "not access"}, {"times", 1}},
         [&] {
             // With times at 1 the first request is refused and the second runs for real. The
             // scripted refusal must not use up the day's check-in, or the second would fail with
             // "already checkin".
             EXPECT_EQ(client.get(kDispatch + "checkin&token=tok-free").text("reason"), QStringLiteral("not access"));
             EXPECT_EQ(client.get(kDispatch + "checkin&token=tok-free").text("status"), QStringLiteral("ok"));
         }},
        {"refusal without a reason", "reason", {{"path", "/light/dispatch/v2?cmd=card"}, {"reason", QJsonValue()}},
         [&] {
             const SimReply r = client.get(kDispatch + "card&cardno=VESK-7DAYS&token=tok-vip");
             EXPECT_EQ(r.text("status"), QStringLiteral("fail"));
             EXPECT_FALSE(r.hasReason());
         }},
        {"account record", "user", {{"token", "tok-vip"}, {"record", QJsonObject{{"status", QJsonObject{{"status", "fail"}, {"reason", "not time"},
                                                                                                       {"user", QJsonObject{{"uid", "102"}, {"endtime", "now-1h"}}}}}}}},
         [&] {
             const QJsonObject s = client.get(kDispatch + "status&token=tok-vip").json();
             EXPECT_EQ(s.value("reason").toString(), QStringLiteral("not time"));
             // The record gave endtime as "now-1h", so the answer must carry a real date that has
             // already passed.
             EXPECT_LT(sim::parseServerDate(s.value("user").toObject().value("endtime").toString()), QDateTime::currentDateTimeUtc());
         }},
        // The check-in just made is moved back past the day it blocks.
        {"pay time of an order", "access", {{"token", "tok-free"}, {"oid", "sim-o1"}, {"paytime", "now-25h"}},
         [&] { EXPECT_EQ(client.get(kDispatch + "checkin&token=tok-free").text("status"), QStringLiteral("ok")); }},
        {"feed", "feed", {{"kind", "top-sites"}, {"lang", "en"}, {"items", QJsonArray{QJsonObject{{"title", "Only"}}}}},
         [&] {
             EXPECT_EQ(client.getUnsigned(QStringLiteral("/proxy/web-content/en/api/top-sites/feed")).text("data"),
                       QStringLiteral("[{\"title\":\"Only\"}]"));
         }},
        {"fixture", "fixture", {{"name", "heartbeat"}, {"answer", QJsonObject{{"status", "ok"}}}},
         [&] {
             // The scripted modification times ride on every answer, as the backend sends them.
             QJsonObject answer = client.get(QStringLiteral("/light/link?app=vesk")).json();
             // take() returns the extra field for this check and also removes it, so the next line
             // can compare the rest with the scripted answer exactly.
             EXPECT_TRUE(answer.take(QStringLiteral("last_modified")).toObject().contains(QStringLiteral("config")));
             EXPECT_EQ(answer, (QJsonObject{{"status", "ok"}}));
         }},
        {"guest values", "guest", {{"security_version", "v9"}, {"sign", "s9"}},
         [&] {
             const SimReply r = client.postUnsigned(QStringLiteral("/api/v3/guest/get"), R"({"security_version":"v9","sign":"s9"})");
             EXPECT_EQ(r.text("status"), QStringLiteral("ok"));
         }},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.what);
        const SimReply reply = client.control(s.route, s.body);
        // A rejected control request ends the test here, because its check and the later steps
        // that build on it would fail for the wrong reason.
        ASSERT_EQ(reply.status, 200) << reply.body.toStdString();
        s.check();
    }

    // A checkout's order is paid from outside; codes and records are read back.
    const QString oid = client.get(QStringLiteral("/light/spy/pay/v2?pid=7&currency=&method=alipay&link=0&token=tok-free")).text("oid");
    EXPECT_EQ(client.control(QStringLiteral("order/paid"), {{"oid", oid}}).status, 200);
    // An order can be paid once; the repeat answers 400, just as markOrderPaid() returns false for
    // it in process.
    EXPECT_EQ(client.control(QStringLiteral("order/paid"), {{"oid", oid}}).status, 400);
    ASSERT_EQ(client.get(QStringLiteral("/light/email/verifywithapp/v2?name=x@example.com&type=email")).text("status"), QStringLiteral("ok"));
    // Codes are keyed by the address they were requested for, so a test in another process can
    // read the same code that backend.verificationCode() returns here.
    EXPECT_EQ(client.getUnsigned(QStringLiteral("/__sim/codes")).json().value("codes").toObject().value("x@example.com").toString(),
              backend.verificationCode(QStringLiteral("x@example.com")));
    bool paid = false;
    for (const QJsonValue &v : client.getUnsigned(QStringLiteral("/__sim/user?token=tok-free")).json().value("record").toObject().value("accesses").toArray())
        paid |= v.toObject().value("oid").toString() == oid && v.toObject().value("state").toString() == QLatin1String("enable");
    EXPECT_TRUE(paid);

    struct Refused {
        const char *what;
        QString route;
        QJsonObject body;
        // Bad values for a known control answer 400, an unknown control 404. In the first case
        // both the account and its order exist, so the pay time alone causes the refusal.
        int status;
    } refused[] = {
        {"unreadable pay time", "access", {{"token", "tok-free"}, {"oid", "o101"}, {"paytime", "yesterday"}}, 400},
        {"unknown account", "user", {{"token", "tok-nobody"}, {"record", QJsonObject()}}, 400},
        {"unknown control", "nothing", {}, 404},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(client.control(r.route, r.body).status, r.status);
    }

    ASSERT_EQ(client.control(QStringLiteral("reset"), {}).status, 200);
    // The check-in setting from the first step and the tok-vip record that answered "not time"
    // must both be undone by the reset.
    EXPECT_EQ(kv().value("checkin_status").toString(), QStringLiteral("on"));
    EXPECT_EQ(client.get(kDispatch + "status&token=tok-vip").text("status"), QStringLiteral("ok"));
    EXPECT_EQ(backend.requestCount(QStringLiteral("/__sim/reset")), 1); // control requests are logged too
}

} // namespace
} // namespace vesk::test
