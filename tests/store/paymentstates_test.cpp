/*
 * Runs the states of the pending and result pages against a simulated backend and reads their
 * effects from outside: the addresses the launcher got, the names of logged events and the
 * requests the backend received. The fixture signs in and loads the configuration first, because
 * the inquiry link comes from there. A test then builds a state over the root's services, waits
 * for the inquiry to show, opens it and waits for the launch. The pending state's filled link can
 * be handed on to a result state, where linkFromApp tells it from a link that came from outside.
 */
#include "support/backendtest.h"
#include "store/storedeps.h"

#include "app/account/accountcontroller.h"
#include "app/backend/remoteconfig.h"
#include "app/foundation/localisationcontroller.h"
#include "app/store/paymentresultstate.h"
#include "app/store/pendingpaymentstate.h"
#include "sim/backend/simusers.h"

#include <QJsonArray>

using namespace vesk;

namespace {

// The pending payment and payment result states over the root's services
// and the simulated backend, signed in with its configuration loaded.
class PaymentStatesTest : public test::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        signInAs(QStringLiteral("tok-free"));
        test::runTask(root().config.refresh());
        // The inquiry tests rest on this value. A failed ASSERT in SetUp keeps the test body from
        // running, so a missing link is reported here and not as a row of timeouts.
        ASSERT_TRUE(root().config.value(QStringLiteral("payment_inquiry_link")).has_value());
        // Emptied last, so that the counts taken in a test leave out the sign-in and the
        // configuration load.
        sim->clearRequests();
    }
    // linkFromApp is left at its default, so a link passed here is treated as one from outside the
    // app. Tests that need the flag build their arguments themselves.
    std::unique_ptr<PaymentResultState> result(const char *status, std::optional<bool> success, std::optional<QString> link) {
        PaymentStatusArgs args;
        args.status = QLatin1String(status);
        args.success = success;
        args.link = std::move(link);
        return std::make_unique<PaymentResultState>(test::storeDeps(root()), args);
    }
    static PendingPayment pending(const QString &oid, std::optional<qint64> expire) {
        PendingPayment p;
        p.orderId = oid;
        p.method = QStringLiteral("alipay");
        p.payUrl = QStringLiteral("https://pay.vesk.test/checkout/") + oid;
        p.expire = expire;
        // The expiry is in minutes, the deadline in milliseconds since the epoch, one minute short
        // of the expiry. An expiry of 1 gives (1 - 1) * 60 * 1000 = 0, a deadline of now; no
        // expiry counts as 6 and leaves five minutes.
        p.deadline = QDateTime::currentMSecsSinceEpoch() + (expire.value_or(6) - 1) * 60 * 1000;
        return p;
    }
    // The target is matched with its query, so requests to the one dispatch path can be told apart
    // by their cmd.
    int requestsTo(const QString &prefix) {
        int n = 0;
        for (const auto &r : sim->requests()) n += r.target.startsWith(prefix) ? 1 : 0;
        return n;
    }
    int orderLoads() { return requestsTo(QStringLiteral("/light/dispatch/v2?cmd=accesses")); }
    QString tr(const QString &key) { return root().l10n.translate(key); }
};

// The texts follow the status word, while success and the inquiry follow the verdict. So success
// with a false flag keeps the success texts yet offers the inquiry, and refunded with a true flag
// shows the not-received texts without one.
TEST_F(PaymentStatesTest, ResultTextsFallBackKeyByKeyAndOfferTheInquiryOnlyWhenUnsuccessful) {
    const QString link = QStringLiteral("https://help.vesk.test/inquiry");
    struct Case {
        const char *status;
        std::optional<bool> success;
        bool successful;
        const char *title, *message, *description;
        bool inquiry;
    } cases[] = {
        {"success", std::nullopt, true, "payment_success_title", "payment_success_msg", "payment_success_desc", false},
        {"success", false, false, "payment_success_title", "payment_success_msg", "payment_success_desc", true},
        {"not_receive", std::nullopt, false, "payment_not_receive_title", "payment_not_receive_msg", "payment_not_receive_desc", true},
        // A status with a title of its own only: the rest falls back.
        {"pending", std::nullopt, false, "payment_pending_title", "payment_not_receive_msg", "payment_not_receive_desc", true},
        {"refunded", true, true, "payment_not_receive_title", "payment_not_receive_msg", "payment_not_receive_desc", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.status) + (c.success ? (*c.success ? " success" : " no success") : ""));
        auto state = result(c.status, c.success, link);
        EXPECT_EQ(state->successful(), c.successful);
        EXPECT_EQ(state->title(), tr(QLatin1String(c.title)));
        EXPECT_EQ(state->message(), tr(QLatin1String(c.message)));
        EXPECT_EQ(state->description(), tr(QLatin1String(c.description)));
        // A visible inquiry gets up to 5000 ms to appear. An absent one can only be shown by
        // letting a wait run out, so that one is kept to 200 ms.
        EXPECT_EQ(test::waitUntil([&] { return state->inquiryVisible(); }, std::chrono::milliseconds(c.inquiry ? 5000 : 200)),
                  c.inquiry);
    }
    // Without a link there is nothing to ask.
    auto none = result("not_receive", std::nullopt, std::nullopt);
    EXPECT_FALSE(test::waitUntil([&] { return none->inquiryVisible(); }, std::chrono::milliseconds(200)));
}

TEST_F(PaymentStatesTest, AResultLinksInquiryOpensAsItStandsWithNothingFilledIn) {
    // A link from outside must not learn the user's token or ids.
    const QString link = QStringLiteral("https://help.vesk.test/q?oid={{oid}}&t={{token}}&u={{uid}}");
    auto state = result("not_receive", std::nullopt, link);
    ASSERT_TRUE(test::waitUntil([&] { return state->inquiryVisible(); }));
    state->openInquiry();
    ASSERT_TRUE(test::waitUntil([&] { return !world->launcher->launched.isEmpty(); }));
    const QUrl opened = world->launcher->launched.last();
    // Both sides go through QUrl, so the unfilled braces are compared in the same parsed form.
    EXPECT_EQ(opened, QUrl(link));
    EXPECT_FALSE(opened.toString().contains(QLatin1String("tok-free")));
    EXPECT_TRUE(world->eventNames().contains(QStringLiteral("launch_url_payment_inquiry")));
}

TEST_F(PaymentStatesTest, APendingInquiryLinkElsewhereLearnsTheOrderButNoSecret) {
    // Set before the state is built, so that the state finds this link and not the one loaded in
    // SetUp. Its host is not one of the service's own.
    root().config.apply({{QStringLiteral("const"),
                          QVariantMap{{QStringLiteral("kv"), QVariantMap{{QStringLiteral("payment_inquiry_link"),
                                                                          QStringLiteral("https://help.elsewhere.example/q?oid={{oid}}&t={{token}}")}}}}}});
    PendingPaymentState state(test::storeDeps(root()), pending(QStringLiteral("sim-o42"), std::nullopt), true);
    // The order id is filled in even for a host elsewhere; the token's placeholder stays as
    // written.
    EXPECT_EQ(state.inquiryLink(), QStringLiteral("https://help.elsewhere.example/q?oid=sim-o42&t={{token}}"));
    ASSERT_TRUE(test::waitUntil([&] { return state.inquiryVisible(); }));
    state.openInquiry();
    ASSERT_TRUE(test::waitUntil([&] { return !world->launcher->launched.isEmpty(); }));
    EXPECT_FALSE(world->launcher->launched.last().toString().contains(QLatin1String("tok-free")));
}

// The configured inquiry link gets the user's values on the service's own
// hosts, on the pending page and on the result page it hands the link to; a
// mail address shows on both.
TEST_F(PaymentStatesTest, TheConfiguredInquiryLinkIsFilledForTheServicesOwnHostsOnBothPages) {
    // The service's own domain is set along with the link, since the link's host is judged against
    // it. The user's values are filled in only for an own host.
    const auto configure = [this](const char *link) {
        root().config.apply({{QStringLiteral("const"),
                              QVariantMap{{QStringLiteral("kv"), QVariantMap{{QStringLiteral("official_web_domain"), QStringLiteral("https://www.vesk.test")},
                                                                             {QStringLiteral("payment_inquiry_link"), QLatin1String(link)}}}}}});
    };
    configure("https://www.vesk.test/inquiry?oid={{oid}}&u={{uid}}");
    PendingPaymentState state(test::storeDeps(root()), pending(QStringLiteral("sim-o42"), std::nullopt), true);
    ASSERT_TRUE(test::waitUntil([&] { return state.inquiryVisible(); }));
    state.openInquiry();
    ASSERT_TRUE(test::waitUntil([&] { return world->launcher->launched.size() == 1; }));
    EXPECT_EQ(world->launcher->launched.last(), QUrl(QStringLiteral("https://www.vesk.test/inquiry?oid=sim-o42&u=101")))
        << world->launcher->launched.last().toString().toStdString();

    // Hands the link over as the pending page does: already filled, and marked as coming from the
    // app.
    PaymentStatusArgs handed;
    handed.status = QStringLiteral("not_receive");
    handed.link = state.inquiryLink();
    handed.linkFromApp = true;
    PaymentResultState shown(test::storeDeps(root()), handed);
    ASSERT_TRUE(test::waitUntil([&] { return shown.inquiryVisible(); }));
    shown.openInquiry();
    // The launcher keeps the earlier addresses, so the wait is for the count to reach 2. Waiting
    // for a non-empty list would pass at once on the first launch.
    ASSERT_TRUE(test::waitUntil([&] { return world->launcher->launched.size() == 2; }));
    EXPECT_EQ(world->launcher->launched.last(), QUrl(QStringLiteral("https://www.vesk.test/inquiry?oid=sim-o42&u=101")));

    configure("mailto:billing@vesk.test?subject={{oid}}");
    PendingPaymentState mailing(test::storeDeps(root()), pending(QStringLiteral("sim-o43"), std::nullopt), true);
    ASSERT_TRUE(test::waitUntil([&] { return mailing.inquiryVisible(); }));
    handed.link = mailing.inquiryLink();
    PaymentResultState mailed(test::storeDeps(root()), handed);
    ASSERT_TRUE(test::waitUntil([&] { return mailed.inquiryVisible(); }));
    mailed.openInquiry();
    ASSERT_TRUE(test::waitUntil([&] { return world->launcher->launched.size() == 3; }));
    EXPECT_EQ(world->launcher->launched.last(), QUrl(QStringLiteral("mailto:billing@vesk.test?subject=sim-o43")));
    // The same address named by a link from outside stays closed.
    handed.linkFromApp = false;
    // Only linkFromApp differs from the state before, so the flag alone decides whether the mail
    // address is offered.
    PaymentResultState outside(test::storeDeps(root()), handed);
    EXPECT_FALSE(test::waitUntil([&] { return outside.inquiryVisible(); }, std::chrono::milliseconds(200)));
}

// A link names an order no checkout of this run issued: nothing is polled,
// and the page gives way to the not-received result, which is logged.
TEST_F(PaymentStatesTest, APendingPageForAnUnknownOrderLogsItNotReceivedAtOnce) {
    PendingPayment named;
    named.orderId = QStringLiteral("sim-o77");
    // The deadline is five minutes off, so the event awaited below cannot come from time running
    // out. It comes from the last argument, false: the order is not one of this run.
    named.deadline = QDateTime::currentMSecsSinceEpoch() + 5 * 60 * 1000;
    PendingPaymentState state(test::storeDeps(root()), named, false);
    EXPECT_EQ(state.inquiryLink(), QStringLiteral("https://www.vesk.test/inquiry?oid=sim-o77"));
    ASSERT_TRUE(test::waitUntil([&] { return world->eventNames().contains(QStringLiteral("payment_not_receive")); }));
    EXPECT_EQ(orderLoads(), 0);
}

TEST_F(PaymentStatesTest, CopyingThePayAddressPutsItOnTheClipboardAndSaysSo) {
    PendingPaymentState state(test::storeDeps(root()), pending(QStringLiteral("sim-o42"), std::nullopt), true);
    state.copyPayUrl();
    EXPECT_EQ(world->share->copied, QStringList{QStringLiteral("https://pay.vesk.test/checkout/sim-o42")});
    // The address is part of the message, so the expected text is translated with the same
    // parameter, which tr() does not take.
    EXPECT_EQ(state.snackText(), root().l10n.translate(QStringLiteral("clipboard_copied"),
                                                       {{QStringLiteral("text"), QStringLiteral("https://pay.vesk.test/checkout/sim-o42")}}));
}

TEST_F(PaymentStatesTest, APendingPaymentGivesUpAtItsDeadlineWithItsInquiryLink) {
    // An expiry of one minute leaves no time at all.
    PendingPaymentState state(test::storeDeps(root()), pending(QStringLiteral("sim-o42"), 1), true);
    // The countdown is there because an expiry was given, even though the deadline has already
    // come.
    EXPECT_TRUE(state.hasCountdown());
    EXPECT_EQ(state.inquiryLink(), QStringLiteral("https://www.vesk.test/inquiry?oid=sim-o42"));
    ASSERT_TRUE(test::waitUntil([&] { return world->eventNames().contains(QStringLiteral("payment_not_receive")); }));
    EXPECT_FALSE(world->eventNames().contains(QStringLiteral("payment_success")));
    // The state gives up without asking for the orders even once.
    EXPECT_EQ(orderLoads(), 0);
}

TEST_F(PaymentStatesTest, AnOrderIsPaidOnlyWhenItsIdIsTheNewestEnabledOne) {
    // The newest enabled order carries no id: an order without one must not
    // read as paid.
    const QString account = sim->users().accountOf(QStringLiteral("tok-free"));
    sim->users().setAccesses(account, QJsonArray{QJsonObject{{"name", "Monthly"},
                                                             {"type", "regular"},
                                                             {"state", "enable"},
                                                             {"paytime", sim::serverDate(QDateTime::currentDateTimeUtc())},
                                                             {"payamount", "{\"rmb\":1990}"},
                                                             {"time", 86400},
                                                             {"link", 1}}});
    {
        // Both ids are missing here, the payment's and the listed order's, so a bare comparison of
        // the two would match. The block ends this state before the next one is built.
        PendingPaymentState state(test::storeDeps(root()), pending(QString(), std::nullopt), true);
        // Polled by hand, so the check does not hang on a timer. An empty order id must stop each
        // poll before it sends a request.
        for (int i = 0; i < 3; ++i) state.pollPendingPayment();
        QCoreApplication::processEvents();
        EXPECT_EQ(orderLoads(), 0);
        EXPECT_FALSE(world->eventNames().contains(QStringLiteral("payment_success")));
    }
    // An order of this run that the backend lists as the newest enabled one.
    QJsonArray orders = sim->users().accesses(account);
    // The same order with only an id added, so the id is what turns the outcome from unpaid to
    // paid.
    QJsonObject paid = orders.first().toObject();
    paid.insert(QStringLiteral("oid"), QStringLiteral("sim-o43"));
    sim->users().setAccesses(account, QJsonArray{paid});
    // Read before the state exists, because the payment it finds moves this time on.
    const auto refreshedBefore = root().account.lastStatusRefresh();
    PendingPaymentState state(test::storeDeps(root()), pending(QStringLiteral("sim-o43"), std::nullopt), true);
    // Nothing polls by hand this time: the state has to find the order by its own polling, hence
    // the longer wait.
    ASSERT_TRUE(test::waitUntil([&] { return world->eventNames().contains(QStringLiteral("payment_success")); },
                                std::chrono::seconds(10)));
    EXPECT_GT(orderLoads(), 0);
    // The user's status is asked for again, and has arrived before the
    // backend goes.
    EXPECT_TRUE(test::waitUntil([&] { return root().account.lastStatusRefresh() != refreshedBefore; }));
    EXPECT_GT(requestsTo(QStringLiteral("/light/dispatch/v2?cmd=status")), 0);
}

} // namespace
