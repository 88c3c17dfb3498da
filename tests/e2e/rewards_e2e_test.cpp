// Redemption codes and the daily check-in end to end: what the redeem page
// sends for what is typed, its dialogs and field, and the home screen's
// check-in button with its look, its switch and its refusals.
#include "homefixture.h"
#include "sim/backend/simusers.h"

using namespace vesk;
using vesk::test::HomeE2e;

namespace {

// Request targets cut off right after the command. targets() adds an '&' before it compares, so a
// longer command name that merely begins with one of these is not counted. kCheckIn also serves as
// the key under which the simulated backend is given a failure reason.
const QString kCard = QStringLiteral("/light/dispatch/v2?cmd=card");
const QString kCheckIn = QStringLiteral("/light/dispatch/v2?cmd=checkin");
const QString kStatus = QStringLiteral("/light/dispatch/v2?cmd=status");

// Fixture for both features. One group of helpers asks the running client through automation
// commands, the other reads what the simulated backend recorded. The tests compare the two: what
// the user sees against what was sent.
class RewardsE2e : public HomeE2e {
protected:
    // User and node are stored before launch(), so the client finds them when it starts. The token
    // "tok-free" is the one later expected in the redeem request.
    void launchSignedIn() {
        storeUser(QStringLiteral("tok-free"), QStringLiteral("101"));
        storeNode(false);
        launch();
    }
    // An empty name and "/" both count as "home". An answer without a name therefore reads as
    // "home" too.
    QString routeName() {
        const QString name = value({{"cmd", "route"}}).toObject().value("name").toString();
        return name.isEmpty() || name == QLatin1String("/") ? QStringLiteral("home") : name;
    }
    bool waitRoute(const QString &name) { return test::waitUntil([&] { return routeName() == name; }, std::chrono::seconds(20)); }
    QJsonObject find(const QString &name) { return value({{"cmd", "find"}, {"objectName", name}}).toObject(); }
    QString field() { return find(QStringLiteral("redeemCodeField")).value("text").toString(); }
    // Requests of one command, their targets in order of arrival.
    QStringList targets(const QString &command) {
        QStringList out;
        for (const auto &r : backend.requests())
            if (r.target.startsWith(command + QLatin1Char('&'))) out << r.target;
        return out;
    }
    // The last element is taken as the topmost dialog. With none open the result is an empty
    // object, so reading a field from it gives an empty value instead of failing on an empty
    // array.
    QJsonObject topDialog() {
        const QJsonArray open = dialogs();
        return open.isEmpty() ? QJsonObject() : open.last().toObject();
    }
    // Looks at the topmost dialog alone. While another title is on top, or no dialog is open, the
    // polling goes on until the 20 seconds are over.
    bool waitDialog(const QString &title) {
        return test::waitUntil([&] { return topDialog().value("title").toString() == title; }, std::chrono::seconds(20));
    }
    QString dialogMessage() { return topDialog().value("messages").toArray().first().toString(); }
    bool answer(const QString &button) { return send({{"cmd", "answer"}, {"button", button}}).value("ok").toBool(); }
    bool answerFirst() { return answer(topDialog().value("buttons").toArray().first().toString()); }
    // A redeem page whose field holds the code a link brought.
    void openRedeem(const QString &encodedCode) {
        // The code must arrive already percent-encoded, since it is pasted into the query as it
        // is: "AB%26C" reaches the field as "AB&C", while a bare '&' would end the parameter.
        send({{"cmd", "go"}, {"location", QStringLiteral("/redeem?code=") + encodedCode}});
        // A failed ASSERT leaves this helper but not the test that called it, which runs on with
        // its next line.
        ASSERT_TRUE(waitRoute(QStringLiteral("redeem")));
        ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("redeemButton")).value("visible").toBool(); }));
    }
    QJsonObject checkIn() { return value({{"cmd", "checkIn"}}).toObject(); }
    bool pale() { return value({{"cmd", "property"}, {"objectName", "checkInButton"}, {"name", "pale"}}).toBool(); }
    // Until "known" is true the check-in state is not settled, so the tests wait here before they
    // read the button's look or press it.
    bool waitHomeOrders() {
        return test::waitUntil([&] { return checkIn().value("known").toBool(); }, std::chrono::seconds(30));
    }
};

// Trimming is checked from both ends: the field must keep the typed spaces while the request
// carries the bare code. The table then covers refusals with and without a request, and the last
// part a double press.
TEST_F(RewardsE2e, TheRedeemPageSendsTheTrimmedCodeAndShowsEachOutcome) {
    launchSignedIn();
    send({{"cmd", "go"}, {"location", "/redeem"}});
    ASSERT_TRUE(waitRoute(QStringLiteral("redeem")));
    ASSERT_TRUE(test::waitUntil([&] { return find(QStringLiteral("redeemCodeField")).value("visible").toBool(); }));
    // A code is typed as it stands: the input method neither suggests nor corrects.
    const QJsonValue hints = value({{"cmd", "property"}, {"objectName", "redeemCodeField"}, {"name", "inputMethodHints"}});
    EXPECT_TRUE(hints.toVariant().toInt() & Qt::ImhNoPredictiveText) << hints.toVariant().toString().toStdString();
    backend.clearRequests();
    ASSERT_TRUE(send({{"cmd", "type"}, {"objectName", "redeemCodeField"}, {"text", "  ABC123  "}}).value("ok").toBool());
    ASSERT_EQ(field(), QStringLiteral("  ABC123  "));
    ASSERT_TRUE(click(QStringLiteral("redeemButton")));
    // An unknown code: its own text, after the request as typed less the spaces.
    ASSERT_TRUE(waitDialog(text("redeem_failed"))) << QJsonDocument(dialogs()).toJson().toStdString();
    EXPECT_EQ(dialogMessage(), text("redemption_code_invalid"));
    ASSERT_EQ(targets(kCard).size(), 1);
    // The '&' after the code and after the token are part of the check: they show that both values
    // end there, with no encoded space left behind.
    EXPECT_TRUE(targets(kCard).first().startsWith(kCard + QStringLiteral("&cardno=ABC123&token=tok-free&"))) << targets(kCard).first().toStdString();
    ASSERT_TRUE(answerFirst());

    // One refused code. "sent" tells whether the backend should see a request at all or the page
    // refuses the code by itself.
    struct Case {
        const char *what;
        const char *link; // the code as a link brings it
        QString typed;    // what the field shows
        QString message;
        bool sent;
    } cases[] = {
        {"only spaces", "%20%20%20", QStringLiteral("   "), text("redemption_code_required"), false},
        {"an ampersand", "AB%26C", QStringLiteral("AB&C"), text("invalid_character"), false},
        {"used up", "VESK-USED", QStringLiteral("VESK-USED"), QStringLiteral("used up"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        openRedeem(QLatin1String(c.link));
        EXPECT_EQ(field(), c.typed);
        // Cleared for each case, so that a request from the case before cannot be counted here.
        // "AB&C" must then leave 0 card requests and "VESK-USED" exactly 1.
        backend.clearRequests();
        ASSERT_TRUE(click(QStringLiteral("redeemButton")));
        ASSERT_TRUE(waitDialog(text("redeem_failed")));
        EXPECT_EQ(dialogMessage(), c.message);
        EXPECT_EQ(targets(kCard).size(), c.sent ? 1 : 0);
        EXPECT_EQ(dialogs().size(), 1); // no loading dialog left
        ASSERT_TRUE(answerFirst());
        // A refusal leaves the field untouched, so the user can correct the code instead of typing
        // it again.
        EXPECT_EQ(field(), c.typed);
    }

    // Two presses in a row: the second meets the busy page.
    openRedeem(QStringLiteral("NOPE"));
    backend.clearRequests();
    // The results of the two clicks are left unchecked; what decides is the request count, which
    // must be 1 for two presses.
    click(QStringLiteral("redeemButton"));
    click(QStringLiteral("redeemButton"));
    ASSERT_TRUE(waitDialog(text("redeem_failed")));
    EXPECT_EQ(targets(kCard).size(), 1);
    ASSERT_TRUE(answerFirst());
    // Once the dialog is answered the busy state must be gone, or the page would go on ignoring
    // presses.
    EXPECT_FALSE(value({{"cmd", "redeem"}}).toObject().value("busy").toBool());
}

TEST_F(RewardsE2e, AnAcceptedCodeReadsTheStatusThenConfirmsAndEmptiesTheField) {
    launchSignedIn();
    openRedeem(QStringLiteral("VESK-30DAYS"));
    backend.clearRequests();
    ASSERT_TRUE(click(QStringLiteral("redeemButton")));
    ASSERT_TRUE(waitDialog(text("redeem_success"))) << QJsonDocument(dialogs()).toJson().toStdString();
    // The status was asked for after the code, before the dialog.
    QStringList order;
    // Cuts each target at its first '&', so "...?cmd=card&cardno=..." becomes "...?cmd=card" and
    // can be compared with the constants directly.
    for (const auto &r : backend.requests())
        if (r.target.startsWith(kCard + QLatin1Char('&')) || r.target.startsWith(kStatus + QLatin1Char('&'))) order << r.target.section('&', 0, 0);
    // Fatal, because at(0) and at(1) need two entries. More than two are allowed: only the first
    // two decide the order.
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order.at(0), kCard);
    EXPECT_EQ(order.at(1), kStatus);
    // The field still holds the code while the success dialog is open; it empties after the
    // answer.
    EXPECT_EQ(field(), QStringLiteral("VESK-30DAYS"));
    EXPECT_EQ(dialogs().size(), 1);
    ASSERT_TRUE(answerFirst());
    EXPECT_TRUE(test::waitUntil([&] { return field().isEmpty(); }));
}

// The numbers: 23 hours are 82800 seconds, which leaves 3600 of the day's 86400. Advancing the
// clock by 3601 seconds goes just past the end.
TEST_F(RewardsE2e, ACheckInWithinADayLooksDoneUntilTheDayIsOver) {
    // The free order 23 hours ago, and a newer "vip" order that is no check-in.
    ASSERT_TRUE(backend.setAccessPayTime(QStringLiteral("tok-free"), QStringLiteral("o101"),
                                         QDateTime::currentDateTimeUtc().addSecs(-23 * 3600)));
    const QString account = backend.users().accountOf(QStringLiteral("tok-free"));
    QJsonArray orders = backend.users().accesses(account);
    orders.append(QJsonObject{{"oid", "v1"},
                              {"name", "{\"en\":\"Monthly\",\"cn\":\"月\"}"},
                              {"type", "vip"},
                              {"state", "enable"},
                              {"paytime", QDateTime::currentDateTimeUtc().addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss")},
                              {"payamount", "{\"rmb\":1990}"},
                              {"time", 2592000},
                              {"end", "2099-01-01 00:00:00"},
                              {"link", 1}});
    // The whole list is written back, so the free order read above stays beside the new one. This
    // must happen before the launch for the client to start with both orders.
    backend.users().setAccesses(account, orders);
    launchSignedIn();
    ASSERT_TRUE(waitHomeOrders());
    EXPECT_TRUE(checkIn().value("checkedIn").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return pale(); }));
    // An hour later the button is available again, the vip order notwithstanding.
    ASSERT_TRUE(send({{"cmd", "advanceCheckInClock"}, {"seconds", 3601}}).value("ok").toBool());
    EXPECT_TRUE(test::waitUntil([&] { return !pale(); }));
    // By the advanced clock the vip order is only about two hours old. If it counted as a
    // check-in, this would still be true.
    EXPECT_FALSE(checkIn().value("checkedIn").toBool());
    EXPECT_FALSE(checkIn().value("reenablePending").toBool());
}

// The title, the message and the missing request belong together: the switch has to act before
// anything is sent.
TEST_F(RewardsE2e, ACheckInSwitchedOffShowsTheConfiguredTextAndSendsNothing) {
    backend.setConfigValue(QStringLiteral("checkin_status"), QStringLiteral("off"));
    backend.setConfigValue(QStringLiteral("checkin_off_msg"), QStringLiteral("Closed"));
    launchSignedIn();
    ASSERT_TRUE(waitHomeOrders());
    // "true" must be refused just like "off", so a word that looks like a yes does not switch the
    // check-in on.
    for (const char *status : {"off", "true"}) {
        SCOPED_TRACE(status);
        backend.setConfigValue(QStringLiteral("checkin_status"), QLatin1String(status));
        backend.clearRequests();
        ASSERT_TRUE(click(QStringLiteral("checkInButton")));
        ASSERT_TRUE(waitDialog(text("checkin_off_title"))) << QJsonDocument(dialogs()).toJson().toStdString();
        EXPECT_EQ(dialogMessage(), QStringLiteral("Closed"));
        EXPECT_EQ(dialogs().size(), 1);
        // Read once the dialog is up, when the press has had its outcome; an earlier look could
        // find the list empty merely because nothing had happened yet.
        EXPECT_TRUE(targets(kCheckIn).isEmpty());
        ASSERT_TRUE(answerFirst());
    }
}

TEST_F(RewardsE2e, AlreadyCheckedInWarnsTurnsThePaleLookAndLeadsToThePlans) {
    launchSignedIn();
    ASSERT_TRUE(waitHomeOrders());
    ASSERT_FALSE(pale()); // the free order is 25 hours old
    // Set before the press, so that the check-in request is answered with this reason.
    backend.setReason(kCheckIn, QStringLiteral("already checkin"), 1);
    ASSERT_TRUE(click(QStringLiteral("checkInButton")));
    ASSERT_TRUE(waitDialog(text("checked_in_title"))) << QJsonDocument(dialogs()).toJson().toStdString();
    EXPECT_EQ(dialogMessage(), text("checked_in_msg"));
    EXPECT_EQ(topDialog().value("buttons").toArray(), (QJsonArray{text("menu_plan"), "close"}));
    EXPECT_TRUE(test::waitUntil([&] { return hasEvent(QStringLiteral("check_in"), QStringLiteral("checked in")); }));
    // last() needs a non-empty array; the wait for the event above comes first for that reason.
    const QJsonObject params = analyticsEvents(QStringLiteral("check_in")).last().value("params").toObject();
    EXPECT_EQ(params.value("value").toVariant().toInt(), 0);
    EXPECT_TRUE(pale());
    ASSERT_TRUE(answer(text("menu_plan")));
    EXPECT_TRUE(waitRoute(QStringLiteral("store")));
}

} // namespace
