// Signing in from the login page and the device list, end to end against
// the simulated backend.
#include "homefixture.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

class LoginE2e : public HomeE2e {
protected:
    QString routeName() { return value({{"cmd", "route"}}).toObject().value("name").toString(); }
    QJsonArray routeStack() { return value({{"cmd", "route"}}).toObject().value("stack").toArray(); }
    void openLogin() {
        value({{"cmd", "openRoute"}, {"route", "login"}});
        ASSERT_TRUE(test::waitUntil([&] { return visible("loginButton"); }));
    }
    bool visible(const QString &name) {
        const QJsonObject found = value({{"cmd", "find"}, {"objectName", name}}).toObject();
        return found.value("found").toBool() && found.value("visible").toBool();
    }
    void typeInto(const QString &field, const QString &text) {
        send({{"cmd", "type"}, {"objectName", field}, {"text", text}});
    }
    void fillForm(const QString &identifier, const QString &password) {
        typeInto(QStringLiteral("identifierField"), identifier);
        typeInto(QStringLiteral("passwordField"), password);
    }
    QStringList dispatched(const QString &cmd) {
        QStringList out;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=") + cmd + QLatin1Char('&'))) out << r.target;
        return out;
    }
    QJsonObject topDialog() {
        const QJsonArray open = dialogs();
        return open.isEmpty() ? QJsonObject() : open.last().toObject();
    }
    bool waitForDialog(const QString &title) {
        return test::waitUntil([&] { return topDialog().value("title").toString() == title; }, std::chrono::seconds(20));
    }
    QString dialogMessage() {
        const QJsonArray messages = topDialog().value("messages").toArray();
        return messages.isEmpty() ? QString() : messages.first().toString();
    }
    bool signedIn() { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }
};

TEST_F(LoginE2e, APhoneNumberIsSentWithItsPrefixAndRememberedBare) {
    launch();
    openLogin();
    fillForm(QStringLiteral("+86 138 1234 5678"), QStringLiteral("phone-pass-1"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));
    const QStringList checks = dispatched(QStringLiteral("catuser"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_TRUE(checks[0].contains(QStringLiteral("&name=8613812345678&"))) << checks[0].toStdString();
    EXPECT_TRUE(checks[0].contains(QStringLiteral("&type=phone"))) << checks[0].toStdString();
    EXPECT_EQ(value({{"cmd", "rememberedUsername"}}).toString(), QStringLiteral("13812345678"));
    // The login page closed back to the page that opened it.
    EXPECT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home"); }));
    EXPECT_FALSE(analyticsEvents(QStringLiteral("login")).isEmpty());
}

TEST_F(LoginE2e, AnInvalidCharacterSendsNothing) {
    launch();
    openLogin();
    fillForm(QStringLiteral("a#b@x.com"), QStringLiteral("pw"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitForDialog(text("login_failed")));
    EXPECT_EQ(dialogMessage(), text("invalid_character"));
    EXPECT_TRUE(dispatched(QStringLiteral("catuser")).isEmpty());
    EXPECT_EQ(routeName(), QStringLiteral("login"));
}

TEST_F(LoginE2e, ADoubleClickSendsOneAccountCheck) {
    sim::Fault slow;
    slow.delayMs = 1500;
    backend.setFault(QStringLiteral("/light/dispatch/v2?cmd=catuser"), slow);
    launch();
    openLogin();
    fillForm(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));
    EXPECT_EQ(dispatched(QStringLiteral("catuser")).size(), 1);
    EXPECT_EQ(dispatched(QStringLiteral("signin")).size(), 1);
}

TEST_F(LoginE2e, AnUnknownReasonIsShownVerbatim) {
    backend.setReason(QStringLiteral("/light/dispatch/v2?cmd=catuser"), QStringLiteral("foo bar"), 1);
    launch();
    openLogin();
    fillForm(QStringLiteral("vip@example.com"), QStringLiteral("vip-pass-1"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitForDialog(text("login_failed")));
    EXPECT_EQ(dialogMessage(), QStringLiteral("foo bar"));
    EXPECT_FALSE(signedIn());
    EXPECT_EQ(value({{"cmd", "find"}, {"objectName", "loginButton"}}).toObject().value("enabled").toBool(), true);
}

TEST_F(LoginE2e, AFullAccountSignsInInPlaceOfAChosenDevice) {
    launch();
    openLogin();
    fillForm(QStringLiteral("full@example.com"), QStringLiteral("full-pass-1"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("unbind") && visible("unbindButton_0"); }));
    EXPECT_TRUE(dispatched(QStringLiteral("signin")).isEmpty());
    EXPECT_TRUE(dispatched(QStringLiteral("status")).filter(QStringLiteral("devices=1")).isEmpty());
    ASSERT_TRUE(click(QStringLiteral("unbindButton_0")));
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));
    const QStringList signIns = dispatched(QStringLiteral("signin"));
    ASSERT_EQ(signIns.size(), 1);
    EXPECT_TRUE(signIns[0].contains(QStringLiteral("&tid=7&"))) << signIns[0].toStdString();
    // The loading dialog, the device list and the login page all close.
    EXPECT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home") && dialogs().isEmpty(); }));
    EXPECT_TRUE(hasEvent(QStringLiteral("device_unbind"), QStringLiteral("max reached")));
}

TEST_F(LoginE2e, TheDeviceListPollsOnceMarksThisDeviceAndGivesAFailedUnbindItsButtonBack) {
    launch();
    openLogin();
    fillForm(QStringLiteral("free@example.com"), QStringLiteral("free-pass-1"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(test::waitUntil([&] { return signedIn() && routeName() == QLatin1String("home"); }, std::chrono::seconds(20)));
    backend.clearRequests();

    value({{"cmd", "openRoute"}, {"route", "unbind"}});
    ASSERT_TRUE(test::waitUntil([&] { return visible("deviceRow_1"); }));
    const QStringList polls = dispatched(QStringLiteral("status")).filter(QStringLiteral("&devices=1"));
    EXPECT_EQ(polls.size(), 1);
    // The fixture's entry and this device's own one.
    const int mine = visible(QStringLiteral("currentDevice_0")) ? 0 : 1;
    const QString other = QString::number(1 - mine);
    EXPECT_TRUE(visible(QStringLiteral("currentDevice_%1").arg(mine)));
    EXPECT_FALSE(visible(QStringLiteral("unbindButton_%1").arg(mine)));
    EXPECT_FALSE(visible(QStringLiteral("currentDevice_") + other));
    EXPECT_TRUE(visible(QStringLiteral("unbindButton_") + other));
    EXPECT_EQ(value({{"cmd", "property"}, {"objectName", QStringLiteral("currentDevice_%1").arg(mine)}, {"name", "text"}}).toString(),
              text("current_device"));

    backend.setReason(QStringLiteral("/api/app/user/token/delete"), QStringLiteral("nope"), 1);
    ASSERT_TRUE(click(QStringLiteral("unbindButton_") + other));
    ASSERT_TRUE(waitForDialog(text("unbind_error_title")));
    EXPECT_TRUE(topDialog().value("messages").toArray().isEmpty());
    EXPECT_TRUE(visible(QStringLiteral("unbindButton_") + other));
    EXPECT_TRUE(hasEvent(QStringLiteral("device_unbind"), QStringLiteral("user action")));
}

} // namespace
