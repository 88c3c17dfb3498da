// The account page end to end: deleting the account, switching the plan,
// and the plan's time running out on the home screen.
#include "homefixture.h"

#include <QRegularExpression>

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Drives the running client by commands and checks it from three sides: what its pages report,
// which requests reached the simulated backend, and which operations the helper recorded. Each
// test sets up the backend answers and the stored account first and launches afterwards. The
// client works asynchronously, so a test waits for a dialog, route or flag that marks a step as
// done and only then makes its plain checks. Texts are compared through their translation keys,
// while requests are compared as raw targets including the query.
class AccountE2e : public HomeE2e {
protected:
    // Asks the client anew on each call, so it can be polled inside waitUntil. An answer without a
    // name gives an empty string instead of an error.
    QString routeName() { return value({{"cmd", "route"}}).toObject().value("name").toString(); }
    // An object that doesn't exist counts as not visible, the same as a hidden one. A check for
    // absence therefore only means something once the page is known to be drawn, which
    // openAccountPage() ensures by waiting for the greeting.
    bool visible(const QString &name) {
        const QJsonObject found = value({{"cmd", "find"}, {"objectName", name}}).toObject();
        return found.value("found").toBool() && found.value("visible").toBool();
    }
    QJsonObject accountPage() { return value({{"cmd", "accountPage"}}).toObject(); }
    QJsonObject timeLeft() { return value({{"cmd", "timeLeft"}}).toObject(); }
    QJsonObject account() { return value({{"cmd", "account"}}).toObject(); }
    // Must run after a launch with a stored user, because it waits for the sign-in before it opens
    // the route. A failed ASSERT leaves only this function, not the test that called it.
    void openAccountPage() {
        ASSERT_TRUE(test::waitUntil([&] { return account().value("signedIn").toBool(); }, std::chrono::seconds(20)));
        value({{"cmd", "openRoute"}, {"route", "account"}});
        ASSERT_TRUE(test::waitUntil([&] { return accountPage().value("present").toBool() && visible("accountGreeting"); }));
    }
    // Goes through the whole list of dialogs, not just the top one, so a duplicate lying
    // underneath is counted too.
    int dialogsTitled(const QString &title) {
        int n = 0;
        for (const QJsonValue &d : dialogs()) n += d.toObject().value("title").toString() == title;
        return n;
    }
    bool answer(const QString &button) { return send({{"cmd", "answer"}, {"button", button}}).value("ok").toBool(); }
    // Keeps the full target but matches the path as a whole: "/api/app/user/delete?uid=101" counts
    // for "/api/app/user/delete", whereas "/api/app/user/deleted" would not.
    QStringList requestsTo(const QString &path) {
        QStringList out;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(path + QLatin1Char('?')) || r.target == path) out << r.target;
        return out;
    }
    // The tests read the answer as one boolean per key, telling whether something is stored and
    // not what. A key left out of the answer reads as false.
    QJsonObject secureKeys() {
        return value({{"cmd", "secureKeys"}, {"keys", QJsonArray{"user", "username", "password", "lastOid"}}}).toObject();
    }
    QList<double> deleteValues() {
        QList<double> out;
        // The default of -1 keeps an event without a number apart from a cancelled deletion, which
        // logs 0, and a confirmed one, which logs 1.
        for (const QJsonObject &e : analyticsEvents(QStringLiteral("delete_acc"))) out << e.value("params").toObject().value("value").toDouble(-1);
        return out;
    }
    // A signed-in free account (uid 101) with its remembered login and an
    // announced order, connected through a node of its tier.
    void launchConnectedFreeAccount() {
        // Everything is stored before launch() so that the client starts with it. All four keys
        // named in secureKeys() are present from the outset, which lets a later missing key prove
        // a wipe.
        storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
        storeNode(false);
        storeSecure(QStringLiteral("username"), QStringLiteral("free@example.com"));
        storeSecure(QStringLiteral("password"), QStringLiteral("free-pass-1"));
        storeSecure(QStringLiteral("lastOid"), QStringLiteral("o100"));
        launch();
        ASSERT_TRUE(test::waitUntil([&] { return account().value("signedIn").toBool(); }, std::chrono::seconds(20)));
        // Connecting needs a selected node, so the press waits until the stored one has been taken
        // up.
        ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
        ASSERT_TRUE(pressConnectUntilLogged());
        ASSERT_TRUE(waitStatus("connected"));
    }
};

TEST_F(AccountE2e, WithDeletionSwitchedOffThePageHasNoDeleteButton) {
    // Set before the launch so that the client's first read of the configuration already has
    // deletion switched off.
    backend.setConfigValue(QStringLiteral("acc_deletion_status"), QStringLiteral("{\"status\":\"off\",\"seo\":\"all\"}"));
    storeUser(QStringLiteral("tok-phone"), QStringLiteral("105"));
    launch();
    openAccountPage();
    EXPECT_FALSE(accountPage().value("deletionAllowed").toBool());
    EXPECT_FALSE(visible("deleteAccountButton"));
    // A phone number is greeted without its country code and formatting.
    EXPECT_EQ(accountPage().value("username").toString(), QStringLiteral("13812345678"));
    EXPECT_TRUE(visible("planStatusCard"));
    EXPECT_TRUE(visible("myPlanSection"));
}

TEST_F(AccountE2e, CancellingTheDeletionLogsFalseAndSendsNothing) {
    storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
    launch();
    openAccountPage();
    ASSERT_TRUE(visible("deleteAccountButton"));
    ASSERT_TRUE(click("deleteAccountButton"));
    ASSERT_TRUE(waitForDialog(text("acc_deletion_title")));
    ASSERT_TRUE(answer(text("cancel")));
    // The event is awaited because it follows the answer with a delay. Once it is there the
    // cancellation has been handled, and the checks that nothing was sent and nobody was signed
    // out are no longer premature.
    ASSERT_TRUE(test::waitUntil([&] { return !deleteValues().isEmpty(); }));
    // Exactly one event with value 0: a second event would lengthen the list, and a missing value
    // would show as -1.
    EXPECT_EQ(deleteValues(), QList<double>{0});
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/app/user/delete")).isEmpty());
    EXPECT_TRUE(account().value("signedIn").toBool());
    EXPECT_EQ(routeName(), QStringLiteral("account"));
}

TEST_F(AccountE2e, ConfirmingDeletesWipesTheDeviceStopsTheTunnelAndShowsASignedOutHome) {
    launchConnectedFreeAccount();
    openAccountPage();
    // Drops what connecting recorded, so an iosOff found later belongs to the deletion.
    helper->clearRecords();
    ASSERT_TRUE(click("deleteAccountButton"));
    ASSERT_TRUE(waitForDialog(text("acc_deletion_title")));
    ASSERT_TRUE(answer(text("delete")));
    ASSERT_TRUE(waitForDialog(text("acc_deletion_success_title")));
    EXPECT_EQ(deleteValues(), QList<double>{1});
    const QStringList sent = requestsTo(QStringLiteral("/api/app/user/delete"));
    // Fatal because sent[0] is read next. It also pins the deletion to a single request.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("/api/app/user/delete?uid=101&token=tok-free&"))) << sent[0].toStdString();
    // Wiped while the success dialog is open.
    EXPECT_TRUE(test::waitUntil([&] { return helper->ops().contains("iosOff"); }));
    // One secureKeys() answer per look supplies all four flags, so they have to be gone at the
    // same moment.
    EXPECT_TRUE(test::waitUntil([&] {
        const QJsonObject kept = secureKeys();
        return !kept.value("user").toBool() && !kept.value("username").toBool() && !kept.value("password").toBool() &&
               !kept.value("lastOid").toBool();
    }));
    EXPECT_FALSE(account().value("hasUser").toBool());
    EXPECT_FALSE(value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool());
    ASSERT_TRUE(answer(text("popup_dismiss")));
    ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home") && dialogs().isEmpty(); }));
    // A stack of one means home replaced the account page instead of being put on top of it, so
    // there is no way back to the deleted account's page.
    EXPECT_EQ(value({{"cmd", "route"}}).toObject().value("stack").toArray().size(), 1);
    EXPECT_TRUE(visible("loginButton"));
    EXPECT_TRUE(waitStatus("disconnected"));
}

// No host answers: signing out from the menu still forgets the account on
// this device, and the next start is a signed-out one.
TEST_F(AccountE2e, SigningOutWithEveryHostDownForgetsTheAccountForTheNextStartToo) {
    storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
    // This test bypasses launch() because it needs its own settings file, so it writes the
    // preferences itself.
    ASSERT_TRUE(vesk.writePreferences(preferences));
    // Nothing listens on these.
    const QString settings = test::writeTestDeploymentSettings(home.path(), QStringLiteral("http://127.0.0.1:9|http://127.0.0.1:11"));
    // Used for both starts. With no host reachable an app dialog comes up first, and it has to be
    // closed before home is free of dialogs.
    const auto startPastTheHostFailure = [&] {
        ASSERT_TRUE(vesk.launch(settings, environment));
        ASSERT_TRUE(test::waitUntil([&] { return topDialog().value("kind").toString() == QLatin1String("app"); }, std::chrono::seconds(40)));
        ASSERT_TRUE(answer(QStringLiteral("close")));
        ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("home") && dialogs().isEmpty(); }, std::chrono::seconds(20)));
    };
    startPastTheHostFailure();
    // The stored user alone is enough to count as signed in, without any answer from a host.
    ASSERT_TRUE(account().value("signedIn").toBool());
    send({{"cmd", "go"}, {"location", "/menu"}});
    ASSERT_TRUE(test::waitUntil([&] { return routeName() == QLatin1String("menu"); }));
    ASSERT_TRUE(test::waitUntil([&] { return visible(QStringLiteral("menuSignInEntry")); }));
    // Pressed while an account is signed in, this entry signs out.
    ASSERT_TRUE(click(QStringLiteral("menuSignInEntry")));
    ASSERT_TRUE(test::waitUntil([&] { return !account().value("hasUser").toBool(); }));
    EXPECT_TRUE(test::waitUntil([&] { return !secureKeys().value("user").toBool(); }));
    // The client only knows the two dead ports, so the simulated backend can't have seen a
    // request.
    EXPECT_TRUE(requestsTo(QStringLiteral("/api/app/user/token/delete")).isEmpty());
    // Quitting comes before reading the preferences file, so whatever the client writes on its way
    // out is included in the search.
    vesk.quit();
    QFile prefs(home.filePath(QStringLiteral("config/vesk/vesk.conf")));
    ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(prefs.readAll());
    for (const char *kept : {"tok-free", "someone@example.com"}) EXPECT_FALSE(written.contains(QLatin1String(kept))) << kept;

    // Starts on the same home directory, so an account that had survived the sign-out in storage
    // would be signed in again here.
    startPastTheHostFailure();
    EXPECT_FALSE(account().value("hasUser").toBool());
    EXPECT_FALSE(account().value("signedIn").toBool());
    EXPECT_FALSE(secureKeys().value("user").toBool());
    vesk.quit();
}

TEST_F(AccountE2e, ABackendErrorKeepsEverythingAndNeverLogsTheQuery) {
    backend.setReason(QStringLiteral("/api/app/user/delete"), QStringLiteral("try later"), 1);
    // Has to be set before the launch; the output is searched after the client has quit.
    vesk.captureOutput = true;
    launchConnectedFreeAccount();
    openAccountPage();
    ASSERT_TRUE(click("deleteAccountButton"));
    ASSERT_TRUE(waitForDialog(text("acc_deletion_title")));
    ASSERT_TRUE(answer(text("delete")));
    ASSERT_TRUE(waitForDialog(text("acc_deletion_error_title")));
    EXPECT_EQ(topDialog().value("messages").toArray().first().toString(), text("acc_deletion_error_msg"));
    // An error answered by the backend is not retried: one confirmation makes one request.
    EXPECT_EQ(requestsTo(QStringLiteral("/api/app/user/delete")).size(), 1);
    EXPECT_FALSE(accountPage().value("deleting").toBool());
    EXPECT_EQ(dialogs().size(), 1) << "the loading dialog stays open";
    const QJsonObject kept = secureKeys();
    for (const char *key : {"user", "username", "password", "lastOid"}) EXPECT_TRUE(kept.value(key).toBool()) << key;
    EXPECT_TRUE(account().value("signedIn").toBool());
    // The tunnel must outlive a failed deletion, as seen by both the client's status and the
    // helper's records.
    EXPECT_EQ(status(), QStringLiteral("connected"));
    EXPECT_FALSE(helper->ops().contains("iosOff"));

    // A second attempt that fails in transport: the loading dialog goes too.
    ASSERT_TRUE(answer(text("popup_dismiss")));
    sim::Fault cut;
    cut.close = true;
    backend.setFault(QStringLiteral("/api/app/user/delete"), cut);
    ASSERT_TRUE(click("deleteAccountButton"));
    ASSERT_TRUE(waitForDialog(text("acc_deletion_title")));
    ASSERT_TRUE(answer(text("delete")));
    // Allows up to 60 seconds, since a broken connection may take longer to be reported than an
    // answered error.
    ASSERT_TRUE(waitForDialog(text("acc_deletion_error_title"), std::chrono::seconds(60)));
    EXPECT_EQ(dialogs().size(), 1);
    vesk.quit();
    const QString output = QString::fromUtf8(vesk.output());
    // Besides the token itself this looks for the parameter names, so a logged query is caught
    // even if its values were masked.
    for (const char *secret : {"tok-free", "uid=", "token="}) EXPECT_FALSE(output.contains(QLatin1String(secret))) << secret;
    // Passes without any such event as well; it only demands that none of them carries the token.
    for (const QJsonObject &e : analyticsEvents(QStringLiteral("error_app_api")))
        EXPECT_FALSE(QJsonDocument(e).toJson().contains("tok-free"));
}

TEST_F(AccountE2e, AFailedPlanSwitchShowsTheServerMessageAndTheCurrentOrderStaysChosen) {
    storeUser(QStringLiteral("tok-ending"), QStringLiteral("107"));
    launch();
    openAccountPage();
    auto myPlan = [&] { return accountPage().value("myPlan").toObject(); };
    // Gives the order of the first checked row, or an empty string while no row is checked.
    auto checkedOid = [&] {
        for (const QJsonValue &r : myPlan().value("rows").toArray())
            if (r.toObject().value("checked").toBool()) return r.toObject().value("oid").toString();
        return QString();
    };
    // Both conditions matter: the rows are needed for the click, and the device count decides
    // which confirmation text appears further down.
    ASSERT_TRUE(test::waitUntil([&] { return myPlan().value("rows").toArray().size() == 3 && myPlan().value("deviceCount").toInt() == 2; }));
    EXPECT_EQ(checkedOid(), QStringLiteral("o107"));
    // Enabled orders come newest payment first: the quarterly one leads.
    auto rowOf = [&](const QString &oid) {
        const QJsonArray rows = myPlan().value("rows").toArray();
        for (qsizetype i = 0; i < rows.size(); ++i)
            if (rows[i].toObject().value("oid").toString() == oid) return QStringLiteral("planRow_%1").arg(i);
        return QString();
    };
    const QString quarterly = rowOf(QStringLiteral("o107b"));
    ASSERT_TRUE(visible(quarterly));

    // The final 1 limits the refusal to one request, which is why the second confirmation below
    // succeeds.
    backend.setReason(QStringLiteral("/api/app/user_plan/switch"), QStringLiteral("x"), 1);
    ASSERT_TRUE(click(quarterly));
    ASSERT_TRUE(waitForDialog(text("plan_switch_title")));
    // The chosen order allows one device of the two bound.
    EXPECT_EQ(topDialog().value("messages").toArray().first().toString(), text("switch_plan_confirm_body"));
    ASSERT_TRUE(answer(text("confirm")));
    ASSERT_TRUE(waitForDialog(text("plan_switch_failed_title")));
    EXPECT_EQ(topDialog().value("messages").toArray().first().toString(), QStringLiteral("x"));
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_EQ(checkedOid(), QStringLiteral("o107"));
    // The attempt is logged even though it failed; the successful one then brings the count to 2.
    EXPECT_EQ(analyticsEvents(QStringLiteral("switch_plan")).size(), 1);
    ASSERT_TRUE(answer(text("popup_dismiss")));

    // Reuses the row name found before the failed switch, which holds as long as the rows keep
    // their order.
    ASSERT_TRUE(click(quarterly));
    ASSERT_TRUE(waitForDialog(text("plan_switch_title")));
    ASSERT_TRUE(answer(text("confirm")));
    ASSERT_TRUE(waitForDialog(text("plan_switch_success_title")));
    EXPECT_EQ(myPlan().value("currentOid").toString(), QStringLiteral("o107b"));
    EXPECT_EQ(checkedOid(), QStringLiteral("o107b"));
    EXPECT_EQ(analyticsEvents(QStringLiteral("switch_plan")).size(), 2);
    const QStringList sent = requestsTo(QStringLiteral("/api/app/user_plan/switch"));
    ASSERT_EQ(sent.size(), 2);
    // Index 1 is the successful attempt, as the refused request is recorded too.
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("/api/app/user_plan/switch?token=tok-ending&oid=o107b&"))) << sent[1].toStdString();
}

// Plan time runs 400 times faster than real time: the two hours left end in
// about 18 seconds.
TEST_F(AccountE2e, APlanEndingInTwoHoursCountsDownStopsTheTunnelAndIsAnnouncedOncePerOrder) {
    // The environment is kept for both launches, so the restart at the end runs at the same speed.
    environment.insert(QStringLiteral("VESK_TEST_PLAN_TIME_SCALE"), QStringLiteral("400"));
    storeUser(QStringLiteral("tok-ending"), QStringLiteral("107"));
    storeNode();
    launch();
    // Matches 1:59:59 down to 1:00:00. That hour of plan time lasts 3600 / 400 = 9 real seconds,
    // so the checks on the running countdown have to follow quickly.
    static const QRegularExpression countdown(QStringLiteral("^1:[0-5]\\d:[0-5]\\d$"));
    ASSERT_TRUE(test::waitUntil([&] { return countdown.match(timeLeft().value("timeText").toString()).hasMatch(); }))
        << timeLeft().value("timeText").toString().toStdString();
    EXPECT_TRUE(timeLeft().value("ticking").toBool());
    EXPECT_TRUE(countdown.match(value({{"cmd", "property"}, {"objectName", "timeLeftValue"}, {"name", "text"}}).toString()).hasMatch());
    ASSERT_TRUE(test::waitUntil([&] { return value({{"cmd", "nodeSelection"}}).toObject().value("present").toBool(); }));
    ASSERT_TRUE(pressConnectUntilLogged());
    // The tunnel has to be up before the plan ends, or there would be nothing for the expiry to
    // stop.
    ASSERT_TRUE(waitStatus("connected"));

    ASSERT_TRUE(waitForDialog(text("plan_expired_title"), std::chrono::seconds(60)));
    EXPECT_TRUE(timeLeft().value("timeOut").toBool());
    // The display stops at zero and does not turn negative.
    EXPECT_EQ(timeLeft().value("timeText").toString(), QStringLiteral("0:00:00"));
    EXPECT_TRUE(helperOpsFrom("iosOn").contains("iosOff"));
    EXPECT_EQ(dialogsTitled(text("plan_expired_title")), 1);
    ASSERT_TRUE(send({{"cmd", "dismissDialog"}}).value("ok").toBool());
    // The stored order is what keeps the next start quiet, so the test waits for it before
    // quitting.
    ASSERT_TRUE(test::waitUntil([&] { return secureKeys().value("lastOid").toBool(); }));

    // The same order after a restart: its end comes again, unannounced.
    vesk.quit();
    launch();
    ASSERT_TRUE(test::waitUntil([&] { return timeLeft().value("timeOut").toBool(); }, std::chrono::seconds(60)));
    // Expects the wait to run out: the dialog must stay away for the full two seconds, not merely
    // be absent at one instant.
    EXPECT_FALSE(test::waitUntil([&] { return dialogsTitled(text("plan_expired_title")) > 0; }, std::chrono::seconds(2)));
}

} // namespace
