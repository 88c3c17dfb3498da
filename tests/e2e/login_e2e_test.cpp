// Signing in from the login page and the device list, end to end against
// the simulated backend.
#include "homefixture.h"

#include "sim/backend/simusers.h"

#include <QUrlQuery>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Drives the real client with JSON commands and checks both ends: what its pages, routes and
// dialogs report, and which requests the simulated backend received. The fixture's `backend`,
// `home` and `vesk` can be set up before `launch()`, as the tests that change the served
// configuration or the log file do.
class LoginE2e : public HomeE2e {
protected:
    QString routeName() { return value({{"cmd", "route"}}).toObject().value("name").toString(); }
    QJsonArray routeStack() { return value({{"cmd", "route"}}).toObject().value("stack").toArray(); }
    // Returns once the login button is visible, so a caller can type and click at once. A failed
    // ASSERT here leaves only this helper: the calling test runs on with the failure recorded.
    void openLogin() {
        value({{"cmd", "openRoute"}, {"route", "login"}});
        ASSERT_TRUE(test::waitUntil([&] { return visible("loginButton"); }));
    }
    // An object that does not exist counts as not visible, so a false result does not tell a
    // hidden item from a missing one.
    bool visible(const QString &name) {
        const QJsonObject found = value({{"cmd", "find"}, {"objectName", name}}).toObject();
        return found.value("found").toBool() && found.value("visible").toBool();
    }
    // The reply is dropped, so a wrong field name does not fail here but in a later check.
    void typeInto(const QString &field, const QString &text) {
        send({{"cmd", "type"}, {"objectName", field}, {"text", text}});
    }
    void fillForm(const QString &identifier, const QString &password) {
        typeInto(QStringLiteral("identifierField"), identifier);
        typeInto(QStringLiteral("passwordField"), password);
    }
    // Full targets of the dispatch requests for one command. The match needs `cmd` as the first
    // parameter with another after it; the closing ampersand keeps a command from matching a
    // longer one that starts the same way.
    QStringList dispatched(const QString &cmd) {
        QStringList out;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=") + cmd + QLatin1Char('&'))) out << r.target;
        return out;
    }
    bool signedIn() { return value({{"cmd", "account"}}).toObject().value("signedIn").toBool(); }
    QJsonObject routeArgs() { return value({{"cmd", "route"}}).toObject().value("args").toObject(); }
    bool answer(const QString &button) { return send({{"cmd", "answer"}, {"button", button}}).value("ok").toBool(); }
    // Waits for the account and the route together: the account can be signed in while the login
    // page is still on top, and a page opened then would not have home beneath it.
    void signInFromHome(const QString &identifier, const QString &password) {
        openLogin();
        fillForm(identifier, password);
        ASSERT_TRUE(click(QStringLiteral("loginButton")));
        ASSERT_TRUE(test::waitUntil([&] { return signedIn() && routeName() == QLatin1String("home"); }, std::chrono::seconds(20)));
    }
};

// Three forms of one number: typed as "+86 138 1234 5678", sent as 8613812345678 without plus sign
// or spaces, and remembered as 13812345678 without the country prefix.
TEST_F(LoginE2e, APhoneNumberIsSentWithItsPrefixAndRememberedBare) {
    launch();
    openLogin();
    fillForm(QStringLiteral("+86 138 1234 5678"), QStringLiteral("phone-pass-1"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));
    const QStringList checks = dispatched(QStringLiteral("catuser"));
    ASSERT_EQ(checks.size(), 1);
    // The ampersands on both sides pin the whole value, so a leftover plus sign, space or extra
    // digit fails the check.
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
    // Checked only after the dialog is up, when the attempt has been turned down; straight after
    // the click an empty list would prove nothing.
    EXPECT_TRUE(dispatched(QStringLiteral("catuser")).isEmpty());
    EXPECT_EQ(routeName(), QStringLiteral("login"));
}

TEST_F(LoginE2e, ADoubleClickSendsOneAccountCheck) {
    sim::Fault slow;
    // Holds the answer to the account check back for 1.5 seconds, so the second click lands while
    // the first attempt is still under way. With a quick answer the page could be gone before it.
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
    // The button has to be usable again after a refusal, or the user could not retry without
    // reopening the page.
    EXPECT_EQ(value({{"cmd", "find"}, {"objectName", "loginButton"}}).toObject().value("enabled").toBool(), true);
}

// The account check succeeds but leads to the device list instead of a session. Choosing a row
// there sends the sign-in with that device's id, first refused and then accepted.
TEST_F(LoginE2e, AFullAccountSignsInInPlaceOfAChosenDevice) {
    launch();
    openLogin();
    fillForm(QStringLiteral("full@example.com"), QStringLiteral("full-pass-1"));
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("unbind") && visible("unbindButton_0"); }));
    EXPECT_TRUE(dispatched(QStringLiteral("signin")).isEmpty());
    // No device poll was sent either, so the rows on this page did not come from a status request.
    EXPECT_TRUE(dispatched(QStringLiteral("status")).filter(QStringLiteral("devices=1")).isEmpty());

    // A refused sign-in gives the row its button back under the failure.
    backend.setReason(QStringLiteral("/light/dispatch/v2?cmd=signin"), QStringLiteral("foo bar"), 1);
    ASSERT_TRUE(click(QStringLiteral("unbindButton_0")));
    ASSERT_TRUE(waitForDialog(text("login_failed")));
    EXPECT_EQ(dialogMessage(), QStringLiteral("foo bar"));
    EXPECT_EQ(dialogs().size(), 1); // the loading dialog is gone
    EXPECT_TRUE(visible(QStringLiteral("unbindButton_0")));
    EXPECT_FALSE(visible(QStringLiteral("unbindProgress_0")));
    EXPECT_EQ(routeName(), QStringLiteral("unbind"));
    ASSERT_TRUE(answer(text("popup_dismiss")));
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));
    // The refused sign-in was a request too. Without this the count below would include it and
    // find two instead of one.
    backend.clearRequests();

    ASSERT_TRUE(click(QStringLiteral("unbindButton_0")));
    ASSERT_TRUE(test::waitUntil([&] { return signedIn(); }, std::chrono::seconds(20)));
    const QStringList signIns = dispatched(QStringLiteral("signin"));
    ASSERT_EQ(signIns.size(), 1);
    // The sign-in names the device it replaces. The closing ampersand keeps an id such as 70 from
    // passing as 7.
    EXPECT_TRUE(signIns[0].contains(QStringLiteral("&tid=7&"))) << signIns[0].toStdString();
    // The loading dialog, the device list and the login page all close.
    EXPECT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home") && dialogs().isEmpty(); }));
    EXPECT_TRUE(hasEvent(QStringLiteral("device_unbind"), QStringLiteral("max reached")));
}

TEST_F(LoginE2e, TheDeviceListPollsOnceMarksThisDeviceAndGivesAFailedUnbindItsButtonBack) {
    launch();
    signInFromHome(QStringLiteral("free@example.com"), QStringLiteral("free-pass-1"));
    // Drops the requests made while signing in, so the poll count below covers only the opening of
    // the device list.
    backend.clearRequests();

    value({{"cmd", "openRoute"}, {"route", "unbind"}});
    // Rows count from zero, so the second row being visible means both entries are there before
    // any of them is examined.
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
    // The backend's reason is not passed on here, unlike on the login page, where an unknown
    // reason is shown as it came.
    EXPECT_TRUE(topDialog().value("messages").toArray().isEmpty());
    EXPECT_TRUE(visible(QStringLiteral("unbindButton_") + other));
    // The event is expected although the unbind was refused. Its reason differs from the "max
    // reached" of a sign-in that replaces a device.
    EXPECT_TRUE(hasEvent(QStringLiteral("device_unbind"), QStringLiteral("user action")));
}

TEST_F(LoginE2e, TheLogoShowsAndTheLinksLeadToTheirPages) {
    launch();
    openLogin();
    // The brand logo was found, loaded and drawn.
    EXPECT_TRUE(test::waitUntil([&] { return value({{"cmd", "property"}, {"objectName", "loginLogo"}, {"name", "paintedHeight"}}).toDouble() > 0; }));
    EXPECT_TRUE(value({{"cmd", "property"}, {"objectName", "loginLogo"}, {"name", "source"}}).toString().startsWith(QStringLiteral("qrc:/assets/")));
    EXPECT_TRUE(visible(QStringLiteral("loginLogo")));

    ASSERT_TRUE(click(QStringLiteral("usernameRecoveryLink")));
    ASSERT_TRUE(waitForDialog(text("username_recovery")));
    EXPECT_EQ(dialogMessage(), text("username_recovery_msg"));
    ASSERT_TRUE(answer(text("popup_dismiss")));
    ASSERT_TRUE(test::waitUntil([&] { return dialogs().isEmpty(); }));

    // One link with the `type` and `name` arguments the code page must receive. The identifier is
    // typed with spaces around it in both cases: password recovery passes it on trimmed, while
    // registration passes an empty name.
    struct Case {
        const char *link;
        const char *type;
        const char *name;
    } cases[] = {
        {"passwordRecoveryLink", "pass_set", "vip@example.com"},
        {"registerLink", "register", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        // The first case starts on the login page still open from above. The second starts on the
        // code page the first one led to, so the login page has to be opened again.
        if (routeName() != QLatin1String("login")) openLogin();
        typeInto(QStringLiteral("identifierField"), QStringLiteral(" vip@example.com "));
        ASSERT_TRUE(click(QString::fromLatin1(c.link)));
        ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("code"); }));
        const QJsonObject args = routeArgs();
        EXPECT_EQ(args.value("type").toString(), QString::fromLatin1(c.type));
        EXPECT_EQ(args.value("name").toString(), QString::fromLatin1(c.name));
        EXPECT_EQ(args.value("prev").toString(), QStringLiteral("login"));
    }

    // Opened from the code page, the register link goes back to it.
    const qsizetype depth = routeStack().size();
    value({{"cmd", "openRoute"}, {"route", "login"}, {"extra", QJsonObject{{"prev", "code"}}}});
    // The route was already "code" before the login page opened. Waiting for the link first keeps
    // the route check after the click from passing on that earlier state.
    ASSERT_TRUE(test::waitUntil([&] { return visible("registerLink"); }));
    ASSERT_TRUE(click(QStringLiteral("registerLink")));
    ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("code"); }));
    // Going back restores the earlier depth; a new code page on top of the login page would make
    // the stack deeper.
    EXPECT_EQ(routeStack().size(), depth);
}

TEST_F(LoginE2e, APasswordWithQuerySignsTravelsWholeAndIsNeverLogged) {
    // Only the configured pattern keeps characters out; with none, every
    // character of the password must arrive as typed.
    backend.setConfigValue(QStringLiteral("invalid_input_regex"), QString());
    const QString password = QStringLiteral("Zq9Secret+%&=#x y");
    const QString account = backend.users().accountNamed(QStringLiteral("vip@example.com"));
    QJsonObject record = backend.users().record(account);
    // Only the password field of the stored record is replaced, so the account keeps its other
    // data and accepts the password typed below.
    record.insert(QStringLiteral("password"), password);
    backend.users().setRecord(account, record);
    const QString log = home.filePath(QStringLiteral("vesk.log"));
    vesk.setLogFile(log);
    vesk.captureOutput = true;
    launch();
    signInFromHome(QStringLiteral("vip@example.com"), password);
    QStringList sent;
    // Collects the password from both exchanges, the account check and the sign-in, hence two
    // equal entries below. QUrlQuery does not turn a plus sign into a space, so the space must
    // arrive percent-encoded and an unescaped ampersand would cut the value short.
    for (const auto &r : backend.requests())
        if (r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=catuser&")) || r.target.startsWith(QStringLiteral("/light/dispatch/v2?cmd=signin&")))
            sent << QUrlQuery(r.target.mid(r.target.indexOf(QLatin1Char('?')) + 1)).queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
    EXPECT_EQ(sent, QStringList({password, password}));

    // A refused attempt and a failed exchange write their errors too.
    value({{"cmd", "signOut"}});
    backend.setReason(QStringLiteral("/light/dispatch/v2?cmd=catuser"), QStringLiteral("foo bar"), 1);
    openLogin();
    // The identifier is remembered; the password is typed again.
    ASSERT_TRUE(test::waitUntil([&] {
        return value({{"cmd", "property"}, {"objectName", "identifierField"}, {"name", "text"}}).toString() == QLatin1String("vip@example.com");
    }));
    typeInto(QStringLiteral("passwordField"), password);
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitForDialog(text("login_failed")));
    ASSERT_TRUE(answer(text("popup_dismiss")));
    sim::Fault broken;
    broken.status = 500;
    // Fails the sign-in exchange, not the account check, so a different error path gets its chance
    // to write to the log.
    backend.setFault(QStringLiteral("/light/dispatch/v2?cmd=signin"), broken);
    ASSERT_TRUE(click(QStringLiteral("loginButton")));
    ASSERT_TRUE(waitForDialog(text("login_failed")));

    // The client is stopped before its output, log and analytics are read, so what it writes while
    // closing is searched as well.
    vesk.quit();
    QFile file(log);
    const QByteArray logged = vesk.output() + (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    // Guards the next check: with nothing captured, the search for the password would pass without
    // having looked at anything.
    EXPECT_FALSE(logged.isEmpty());
    // The searched part is only letters and digits, which percent-encoding leaves alone, so it is
    // found in a logged URL as well as in plain text.
    EXPECT_FALSE(logged.contains("Zq9Secret"));
    QFile events(home.filePath(QStringLiteral("analytics.jsonl")));
    ASSERT_TRUE(events.open(QIODevice::ReadOnly));
    EXPECT_FALSE(events.readAll().contains("Zq9Secret"));
}

TEST_F(LoginE2e, AFailedDeviceListFetchShowsItsErrorAndClosesThePage) {
    launch();
    signInFromHome(QStringLiteral("free@example.com"), QStringLiteral("free-pass-1"));
    sim::Fault broken;
    broken.status = 500;
    // Set only after signing in, so the fault cannot disturb the status requests of the sign-in
    // itself.
    backend.setFault(QStringLiteral("/light/dispatch/v2?cmd=status"), broken);
    value({{"cmd", "openRoute"}, {"route", "unbind"}});
    ASSERT_TRUE(test::waitUntil([&] { return !dialogs().isEmpty(); }, std::chrono::seconds(30)));
    // The page stays beneath the error until the dialog is dismissed; only then does the route
    // return to home. The account stays signed in throughout.
    EXPECT_EQ(routeName(), QStringLiteral("unbind"));
    EXPECT_TRUE(topDialog().value("title").toString().isEmpty());
    EXPECT_FALSE(dialogMessage().isEmpty());
    EXPECT_FALSE(visible(QStringLiteral("unbindButton_0")));
    ASSERT_TRUE(answer(text("popup_dismiss")));
    EXPECT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home"); }));
    EXPECT_TRUE(signedIn());
}

TEST_F(LoginE2e, TheDeviceListAsksASignedOutUserForAnAccount) {
    launch();
    struct Case {
        const char *what;
        QString button;
        const char *then; // the route on top afterwards
    } cases[] = {
        {"dismissed", QStringLiteral("close"), "home"},
        {"to the login", text("account_required_login").isEmpty() ? text("login_existing_account") : text("account_required_login"), "login"},
    };
    // The first case ends on home, so the second prompt opens from the same place. The case that
    // leads to the login page comes last because it leaves that page open.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        value({{"cmd", "openRoute"}, {"route", "unbind"}});
        ASSERT_TRUE(waitForDialog(text("account_required_title")));
        EXPECT_EQ(dialogMessage(), text("account_required_msg"));
        ASSERT_TRUE(answer(c.button));
        EXPECT_TRUE(test::waitUntil([&] { return dialogs().isEmpty() && routeName() == QLatin1String(c.then); }));
        // The prompt stood in for the page: it is gone, not left behind.
        EXPECT_FALSE(routeStack().contains(QStringLiteral("unbind")));
    }
    // Covers both passes: without an account the client never asked the backend for devices,
    // whichever button was pressed.
    EXPECT_TRUE(dispatched(QStringLiteral("status")).filter(QStringLiteral("&devices=1")).isEmpty());
}

} // namespace
