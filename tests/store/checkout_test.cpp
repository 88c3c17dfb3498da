/*
 * Runs the plans holder's checkout against the simulated backend and checks which request a
 * payment method becomes, how an answer is kept and how a refusal comes back. checkout() yields an
 * outcome that is done, failed, skipped or marked as an ended session, and runTask waits for it.
 * The answer of a finished checkout is also kept under its order id and read back with
 * issuedPayment() until the account changes. The busy flag is set while a checkout runs, and the
 * tests check that it is released however the call ends.
 */
#include "support/backendtest.h"

#include "app/account/accountcontroller.h"
#include "app/backend/apierror.h"
#include "app/store/checkout.h"
#include "app/store/pendingpaymentstate.h"
#include "app/store/planscontroller.h"
#include "app/ui/screenroutes.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

using namespace vesk;

namespace {

// Checkout requests of the plans holder against the simulated backend.
class CheckoutTest : public test::BackendTest {
protected:
    // The log is emptied after signing in, so that a test counts only the requests it causes
    // itself.
    void SetUp() override {
        BackendTest::SetUp();
        startBackend();
        plans = &root().plans;
        signInAs(QStringLiteral("tok-free"));
        sim->clearRequests();
    }
    // The null currency travels as an empty value: the credit card request carries "currency=" and
    // does not drop the key.
    static OrderedMap webFields(const QString &pid, const QString &link) {
        return OrderedMap{{QStringLiteral("pid"), pid}, {QStringLiteral("currency"), QVariant()}, {QStringLiteral("link"), link}};
    }
    // Matches targets that hold "/pay", which covers the three routes used here:
    // /light/spy/pay/v2, /api/v3/pay and /api/app/pay.
    QList<sim::LoggedRequest> paymentRequests() const {
        QList<sim::LoggedRequest> out;
        for (const auto &r : sim->requests())
            if (r.target.contains(QLatin1String("/pay"))) out << r;
        return out;
    }
    QString tr(const char *key) { return root().l10n.translate(QLatin1String(key)); }
    PlansController *plans = nullptr;
};

TEST_F(CheckoutTest, EachMethodGoesToItsRequest) {
    // The targets are prefixes. The credit card one ends in "&" because further parameters follow
    // the token.
    struct Case {
        const char *method;
        const char *httpMethod;
        const char *target; // what the request starts with
    } cases[] = {
        {"creditcard", "GET", "/light/spy/pay/v2?pid=7&currency=&method=creditcard&link=2&token=tok-free&"},
        {"usdt", "POST", "/api/v3/pay"},
        {"appstore", "POST", "/api/app/pay"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        sim->clearRequests();
        OrderedMap fields = webFields(QStringLiteral("7"), QStringLiteral("2"));
        // The store checkout takes a receipt and the plan id under other names than the web
        // fields.
        if (QLatin1String(c.method) == QLatin1String("appstore")) {
            fields = OrderedMap{{QStringLiteral("verificationData"), QStringLiteral("receipt")}, {QStringLiteral("mappedPid"), QStringLiteral("7")}};
        }
        const auto outcome = test::runTask(plans->checkout(QLatin1String(c.method), fields));
        EXPECT_TRUE(outcome.done()) << outcome.message().toStdString();
        const auto sent = paymentRequests();
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent.first().method, QLatin1String(c.httpMethod));
        EXPECT_TRUE(sent.first().target.startsWith(QLatin1String(c.target))) << sent.first().target.toStdString();
        EXPECT_EQ(sent.first().status, 200);
        EXPECT_FALSE(plans->checkoutBusy());
    }
    // The crypto order answers where to pay and how much, in millionths.
    sim->clearRequests();
    const auto crypto = test::runTask(plans->checkout(QStringLiteral("usdt"), webFields(QStringLiteral("7"), QStringLiteral("0"))));
    ASSERT_TRUE(crypto.done());
    EXPECT_FALSE(crypto.value->value(QStringLiteral("payurl")).toString().isEmpty());
    EXPECT_GT(crypto.value->value(QStringLiteral("amount")).toLongLong(), 0);
    // Only this run's answers are payments a page may show.
    const QString oid = crypto.value->value(QStringLiteral("oid")).toString();
    // Answers are kept by order id: the id just received finds its payment, while an empty id and
    // one this run was not given find nothing.
    ASSERT_TRUE(plans->issuedPayment(oid).has_value());
    EXPECT_EQ(plans->issuedPayment(oid)->value(QStringLiteral("payurl")), crypto.value->value(QStringLiteral("payurl")));
    EXPECT_FALSE(plans->issuedPayment(QString()).has_value());
    EXPECT_FALSE(plans->issuedPayment(QStringLiteral("sim-o999")).has_value());
    // The log was emptied before the crypto order, so first() is that order. The token in its body
    // was added by the holder, as webFields() has none.
    const QJsonObject body = QJsonDocument::fromJson(paymentRequests().first().body.toUtf8()).object();
    EXPECT_EQ(body.value(QStringLiteral("token")).toString(), QStringLiteral("tok-free"));
    EXPECT_EQ(body.value(QStringLiteral("pid")).toString(), QStringLiteral("7"));
}

TEST_F(CheckoutTest, QuerySignsInValuesReachTheBackendAsTheyAre) {
    // A plan and a method whose names would split, end or escape the query
    // if they travelled unencoded; the backend finds both only when they
    // arrive exactly.
    const QString pid = QStringLiteral("7&link=9+1=x#y%41");
    // Left bare, this value would end at "&", add a second token of "x+y=z" and lose everything
    // from "#" on, and the plan's "%41" would be read as "A". Encoded, both come back letter for
    // letter.
    const QString method = QStringLiteral("pay&token=x+y=z#w%25");
    QJsonObject prices = sim->fixtureObject(QStringLiteral("prices"));
    QJsonArray list = prices.value(QStringLiteral("prices")).toArray();
    QJsonObject plan = list.first().toObject();
    // A copy of the first plan joins the list under the odd id, so the usual plans stay; the odd
    // method joins the configured ones after a "|".
    plan.insert(QStringLiteral("pid"), pid);
    list.append(plan);
    prices.insert(QStringLiteral("prices"), list);
    sim->setFixture(QStringLiteral("prices"), prices);
    sim->setConfigValue(QStringLiteral("payment_methods"), QStringLiteral("creditcard|") + method);

    const auto outcome = test::runTask(plans->checkout(method, webFields(pid, QStringLiteral("1"))));
    ASSERT_TRUE(outcome.done()) << outcome.message().toStdString();
    EXPECT_EQ(outcome.value->value(QStringLiteral("method")).toString(), method);
    const auto sent = paymentRequests();
    ASSERT_EQ(sent.size(), 1);
    const QString target = sent.first().target;
    // Takes the text after the first question mark, so the query is split at the "&" signs that
    // are really separators.
    const QUrlQuery query(target.mid(target.indexOf(QLatin1Char('?')) + 1));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("pid"), QUrl::FullyDecoded), pid) << target.toStdString();
    EXPECT_EQ(query.queryItemValue(QStringLiteral("method"), QUrl::FullyDecoded), method);
    // One value each: had the "&" inside the plan or the method reached the query bare, a second
    // link or token would stand here.
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("link")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(query.allQueryItemValues(QStringLiteral("token")), QStringList{QStringLiteral("tok-free")});
    EXPECT_FALSE(target.contains(QLatin1Char('#')));
}

TEST_F(CheckoutTest, RefusalsReadAsTheirTranslatedKeysOrAsSent) {
    // The first four reasons have a translation key and come back translated. "out of stock" has
    // none and is shown as sent, and "system busy now" is not matched by its beginning.
    struct Case {
        const char *reason;
        QString message;
    } cases[] = {
        {"system busy", tr("payment_gateway_busy")},
        {"not found pid", tr("plan_not_found")},
        {"invalid input", tr("payment_gateway_error")},
        {"invalid amount", tr("payment_invalid_amount")},
        {"out of stock", QStringLiteral("out of stock")},
        {"system busy now", QStringLiteral("system busy now")}, // whole texts only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        // Set on the path alone and for one request, so the next case scripts its own reason.
        sim->setReason(QStringLiteral("/light/spy/pay/v2"), QLatin1String(c.reason), 1);
        const auto outcome = test::runTask(plans->checkout(QStringLiteral("creditcard"), webFields(QStringLiteral("7"), QStringLiteral("0"))));
        ASSERT_TRUE(outcome.failed());
        EXPECT_EQ(outcome.message(), c.message);
        EXPECT_FALSE(plans->checkoutBusy());
    }
    // None of these refusals ends the session, unlike "invalid token" in a later test.
    EXPECT_TRUE(root().account.isSignedIn());
}

TEST_F(CheckoutTest, AStoreRefusalIsAnApiErrorWithTheTranslatedMessage) {
    sim->setReason(QStringLiteral("/api/app/pay"), QStringLiteral("invalid amount"), 1);
    const auto outcome = test::runTask(plans->checkout(
        QStringLiteral("appstore"), OrderedMap{{QStringLiteral("verificationData"), QStringLiteral("receipt")}}));
    ASSERT_TRUE(outcome.failed());
    // The outcome carries its error as an exception pointer, so the type is found by throwing it
    // again. For any other type the flag stays false, and the last handler swallows the exception
    // so that the check below reports it.
    bool apiError = false;
    try {
        std::rethrow_exception(outcome.error);
    } catch (const ApiError &e) {
        apiError = true;
        EXPECT_EQ(e.message(), tr("payment_invalid_amount"));
    } catch (...) {
    }
    EXPECT_TRUE(apiError);
}

TEST_F(CheckoutTest, AnEndedSessionIsNoFailureAndReleasesTheBusyFlag) {
    sim->setReason(QStringLiteral("/light/spy/pay/v2"), QStringLiteral("invalid token"), 1);
    const auto outcome = test::runTask(plans->checkout(QStringLiteral("creditcard"), webFields(QStringLiteral("7"), QStringLiteral("0"))));
    // Not a failure the caller shows: the holder ended the session.
    EXPECT_EQ(outcome.kind, PlansController::CheckoutOutcome::Kind::SessionEnded);
    // The kind alone tells the caller what happened; there is no exception to rethrow.
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(plans->checkoutBusy());
}

// An answer that leaves the method out is kept with the chosen one, so the
// pending page built from it still knows how to ask for the payment.
TEST_F(CheckoutTest, AnAnswerWithoutItsMethodIsKeptWithTheChosenOne) {
    QJsonObject terms = sim->fixtureObject(QStringLiteral("checkout"));
    terms.insert(QStringLiteral("omit"), QJsonArray{QStringLiteral("method")});
    sim->setFixture(QStringLiteral("checkout"), terms);
    // The two methods take different routes, one a POST and one a GET, and the gap must be filled
    // on both.
    for (const char *method : {"usdt", "creditcard"}) {
        SCOPED_TRACE(method);
        const auto outcome = test::runTask(plans->checkout(QLatin1String(method), webFields(QStringLiteral("7"), QStringLiteral("0"))));
        ASSERT_TRUE(outcome.done());
        const QString oid = outcome.value->value(QStringLiteral("oid")).toString();
        const std::optional<QVariantMap> issued = plans->issuedPayment(oid);
        ASSERT_TRUE(issued.has_value());
        EXPECT_EQ(issued->value(QStringLiteral("method")).toString(), QLatin1String(method));
        // The returned value is filled in as well as the kept one, so a caller sees the same
        // method whichever it reads.
        EXPECT_EQ(outcome.value->value(QStringLiteral("method")).toString(), QLatin1String(method));
    }
}

// An order is the account's that checked it out: after a sign-out, or when
// another account comes in without one, a link naming the order opens a page
// that knows neither where nor how much it was to pay.
TEST_F(CheckoutTest, APreviousAccountsOrderIsNoPaymentOfTheNextAccount) {
    root().router.setMounted(true); // a window shows the pages: a sign-out resets the store
    const ScreenRoute *pendingRoute = root().screens.find(QStringLiteral("paymentPending"));
    ASSERT_NE(pendingRoute, nullptr);
    for (const bool signsOut : {true, false}) {
        SCOPED_TRACE(signsOut ? "signed out, then another account" : "another account without a sign-out");
        // The first round ends as tok-vip, so the buyer has to sign in again for the second.
        signInAs(QStringLiteral("tok-free"));
        const auto crypto = test::runTask(plans->checkout(QStringLiteral("usdt"), webFields(QStringLiteral("7"), QStringLiteral("0"))));
        ASSERT_TRUE(crypto.done());
        const QString oid = crypto.value->value(QStringLiteral("oid")).toString();
        // Proves that the order was known before the switch; without this the check after it could
        // pass for nothing.
        ASSERT_TRUE(plans->issuedPayment(oid).has_value());
        if (signsOut) test::runTask(root().account.signOut(true));
        signInAs(QStringLiteral("tok-vip"));

        EXPECT_FALSE(plans->issuedPayment(oid).has_value());
        QObject owner;
        // Goes the way of a link: the address becomes route parameters, these become the page's
        // arguments, and the page is built under the new account with the old order id.
        const QVariantMap args = pendingRoute->arguments(RouteParams::from(QUrl(QStringLiteral("/paymentPending?oid=") + oid), {}));
        auto *page = qobject_cast<PendingPaymentState *>(pendingRoute->makeState(args, &owner));
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(page->payUrl().isEmpty());
        EXPECT_FALSE(page->showAmount());
        EXPECT_FALSE(page->showAddress());
    }
}

TEST_F(CheckoutTest, ASecondCheckoutWhileOneRunsSendsNothing) {
    sim::Fault slow;
    // Keeps the first request unanswered while the second checkout is tried.
    slow.delayMs = 300;
    sim->setFault(QStringLiteral("/light/spy/pay/v2"), slow);
    // The task runs up to its first suspension without being awaited, so the busy flag is already
    // set on the next line.
    auto first = plans->checkout(QStringLiteral("creditcard"), webFields(QStringLiteral("7"), QStringLiteral("0")));
    EXPECT_TRUE(plans->checkoutBusy());
    // Plan 8 is skipped although plan 7 is the one running: the flag holds back any second
    // checkout, not just a repeat of the same plan.
    const auto second = test::runTask(plans->checkout(QStringLiteral("creditcard"), webFields(QStringLiteral("8"), QStringLiteral("0"))));
    EXPECT_EQ(second.kind, PlansController::CheckoutOutcome::Kind::Skipped);
    EXPECT_TRUE(test::runTask(std::move(first)).done());
    // Counted after both calls have ended, so the single request is the one for plan 7.
    EXPECT_EQ(paymentRequests().size(), 1);
    EXPECT_FALSE(plans->checkoutBusy());
}

TEST(CheckoutReasons, OnlyTheTableKnowsKeys) {
    EXPECT_EQ(checkoutReasonKey(QStringLiteral("not connect redis")), QStringLiteral("payment_gateway_error"));
    EXPECT_EQ(checkoutReasonKey(QStringLiteral("invalid bill")), QStringLiteral("payment_gateway_error"));
    // Capital letters count: "system busy" has a key, "System busy" has none.
    EXPECT_EQ(checkoutReasonKey(QStringLiteral("System busy")), std::nullopt);
}

} // namespace
