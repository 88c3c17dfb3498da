/*
 * Drives purchase updates from the scripted store through the root's purchases service to the
 * simulated backend and checks what each one leaves behind. A purchased update raises the loading
 * dialog, sends its receipt to "/api/app/pay", and by the answer is either finished with the store
 * or kept for another delivery. The attempts so far live in the secure map under
 * "pendingTransactions", so the tests look at four places: dialogs, store completions, the pending
 * count and that map. Updates are handled only through a live subscription, which the fixture
 * opens after sign-in and plan loading.
 */
#include "store/storefixture.h"

#include "app/foundation/securevaluestore.h"

#include <QJsonDocument>

using namespace vesk;
using Status = vesk::StorePurchase::Status;

namespace {

class StorePurchasesTest : public test::StoreFixture {
protected:
    // The order matters: loadPlans passes the signed-in user's token, and without one the store is
    // not asked for products, so the receipts would find no plan. The subscription comes last,
    // when the product map is filled.
    void SetUp() override {
        StoreFixture::SetUp();
        signIn();
        loadPlans();
        subscription = root().purchases.subscribeToPurchaseUpdates();
    }
    void TearDown() override {
        // Ended by hand because the member's own destructor would run only after the base TearDown
        // has finished.
        subscription.reset();
        StoreFixture::TearDown();
    }
    int completions(const QString &id = QStringLiteral("t1")) { return world->store->completions(QStringLiteral("vip.month"), id); }
    // Reads the raw entry past the purchases service, so a test can tell a removed entry (no
    // value) from one that holds an empty map.
    std::optional<QString> storedMap() { return test::runTask(root().secure.read(QStringLiteral("pendingTransactions"))); }
    QVariantMap store() const { return {{QStringLiteral("store"), QStringLiteral("App Store")}}; }

    std::unique_ptr<PurchaseSubscription> subscription;
};

TEST_F(StorePurchasesTest, ProductsGoToOnePlanEachVipPlansFirst) {
    const auto &map = root().plans.productMap();
    ASSERT_EQ(map.size(), 2);
    // Plans 12 and 7 both name "vip.month"; the VIP plan takes it, and plan 7 falls back to its
    // second product, "reg.month". Plan 8 names only "gone.year", which is not on sale, so the map
    // has two entries.
    ASSERT_TRUE(map.value(QStringLiteral("vip.month")).plan);
    EXPECT_EQ(map.value(QStringLiteral("vip.month")).plan->pid, QStringLiteral("12"));
    ASSERT_TRUE(map.value(QStringLiteral("reg.month")).plan);
    EXPECT_EQ(map.value(QStringLiteral("reg.month")).plan->pid, QStringLiteral("7"));
    const std::shared_ptr<Plan> vip = map.value(QStringLiteral("vip.month")).plan;
    EXPECT_EQ(vip->storeProduct->displayPrice, QStringLiteral("US\n$19.99"));
    EXPECT_EQ(vip->storeProduct->amount, QStringLiteral(R"({"rmb": 3990, "usd": 1999})"));
    // The store gave no title: the plan's own name.
    EXPECT_EQ(map.value(QStringLiteral("reg.month")).plan->storeProduct->name,
              map.value(QStringLiteral("reg.month")).plan->name(QStringLiteral("en")));
    for (const auto &plan : root().plans.regularPlans()) {
        if (plan->pid == QStringLiteral("8")) {
            EXPECT_FALSE(plan->storeProduct);
        }
    }
    EXPECT_TRUE(shownDialogs().isEmpty());

    // A query the store answers with an error says so, and maps what came back.
    world->store->queryError = QStringLiteral("store offline");
    // Drops "reg.month", the second product of the fixture. The map must shrink from 2 to 1, which
    // shows that a reload does not keep entries of the previous query.
    world->store->products.removeLast();
    loadPlans();
    EXPECT_EQ(root().plans.productMap().size(), 1);
    ASSERT_FALSE(shownDialogs().isEmpty());
    EXPECT_EQ(shownDialogs().last(), qMakePair(tr(QStringLiteral("iap_store_products_error")), QStringLiteral("store offline")));
}

// A receipt the backend asks to retry stays unfinished until its third
// judged delivery, which gives up with the non-retryable texts.
TEST_F(StorePurchasesTest, RetryableReceiptIsFinishedOnTheThirdDelivery) {
    sim->setReason(QStringLiteral("/api/app/pay"), QStringLiteral("receipt_verification_error_retryable"), 3);
    for (int delivery = 1; delivery <= 3; ++delivery) {
        SCOPED_TRACE(delivery);
        deliver({purchase(Status::Purchased)});
        const bool last = delivery == 3;
        ASSERT_EQ(shownDialogs().size(), 1); // the loading dialog closed, the outcome shown
        const QString kind = last ? QStringLiteral("receipt_verification_error_non_retryable")
                                  : QStringLiteral("receipt_verification_error_retryable");
        EXPECT_EQ(shownDialogs().last(), qMakePair(tr(kind + QStringLiteral("_title"), store()), tr(kind + QStringLiteral("_msg"), store())));
        EXPECT_EQ(completions(), last ? 1 : 0);
        if (last) {
            EXPECT_TRUE(pending().isEmpty());
            EXPECT_FALSE(storedMap().has_value());
        } else {
            // The key is the product id followed directly by the purchase id: "vip.month" and "t1"
            // give "vip.montht1". The attempt reads 1, then 2; the third delivery finishes the
            // purchase and removes the entry.
            EXPECT_EQ(pending().value(QStringLiteral("vip.montht1")).attempt, delivery);
        }
        // Delivering the same purchase again does not add to the count: it is 1 after the second
        // delivery too, not 2.
        EXPECT_EQ(root().purchases.pendingPurchaseCount(), last ? 0 : 1);
        closeDialogs();
    }
    EXPECT_EQ(sim->requestCount(QStringLiteral("/api/app/pay")), 3);
}

TEST_F(StorePurchasesTest, OtherRefusalsAreShownAndGivenUpOnTheThirdDelivery) {
    sim->setReason(QStringLiteral("/api/app/pay"), QStringLiteral("receipt reused"), 3);
    for (int delivery = 1; delivery <= 3; ++delivery) {
        SCOPED_TRACE(delivery);
        deliver({purchase(Status::Purchased)});
        // A reason without texts of its own is shown as the backend sent it. The third delivery
        // appends the non-retryable message to it and finishes the purchase.
        const QString expected = delivery < 3 ? QStringLiteral("receipt reused")
                                              : QStringLiteral("receipt reused -- ") +
                                                    tr(QStringLiteral("receipt_verification_error_non_retryable_msg"), store());
        ASSERT_FALSE(shownDialogs().isEmpty());
        EXPECT_EQ(shownDialogs().last(), qMakePair(tr(QStringLiteral("checkout_failed")), expected));
        EXPECT_EQ(completions(), delivery < 3 ? 0 : 1);
        closeDialogs();
    }
}

// Without an answer from the backend there is no verdict: nothing counts,
// nothing is finished, and the purchase is checked again next time.
TEST_F(StorePurchasesTest, DeliveriesWhileTheBackendIsUnreachableFinishNothing) {
    sim::Fault drop;
    drop.close = true;
    sim->setFault(QStringLiteral("/api/app/pay"), drop);
    for (int delivery = 1; delivery <= 3; ++delivery) {
        SCOPED_TRACE(delivery);
        deliver({purchase(Status::Purchased)});
        EXPECT_EQ(completions(), 0);
        // Had these three deliveries counted, the judged one below would be the fourth, past the
        // limit of three, and would finish a purchase the backend still wants retried.
        EXPECT_EQ(pending().value(QStringLiteral("vip.montht1")).attempt, 0);
        closeDialogs();
    }
    // The backend is back and asks for a retry: the first judged delivery.
    sim->clearFaults();
    sim->setReason(QStringLiteral("/api/app/pay"), QStringLiteral("receipt_verification_error_retryable"), 1);
    deliver({purchase(Status::Purchased)});
    EXPECT_EQ(completions(), 0);
    EXPECT_EQ(pending().value(QStringLiteral("vip.montht1")).attempt, 1);
}

TEST_F(StorePurchasesTest, VerifiedReceiptFinishesOpensTheResultAndSendsItsFieldsInOrder) {
    // Taken before the delivery: the refresh may be over by the time deliver() returns, and a
    // value read then would never change.
    const auto polled = root().account.lastStatusRefresh();
    deliver({purchase(Status::Pending)});
    ASSERT_TRUE(root().purchases.purchaseLoadingShown());
    deliver({purchase(Status::Purchased)});
    EXPECT_EQ(completions(), 1);
    EXPECT_FALSE(root().purchases.purchaseLoadingShown());
    EXPECT_TRUE(shownDialogs().isEmpty());
    EXPECT_FALSE(storedMap().has_value());
    EXPECT_TRUE(test::waitUntil([&] { return root().router.currentName() == QLatin1String("paymentStatus"); }));
    EXPECT_TRUE(world->eventNames().contains(QStringLiteral("payment_success")));
    // The account is read again; the poll ends before the backend goes.
    EXPECT_TRUE(test::waitUntil([&] { return root().account.lastStatusRefresh() != polled; }));

    QStringList order;
    QJsonObject body;
    for (const sim::LoggedRequest &r : sim->requests()) {
        if (!r.target.startsWith(QLatin1String("/api/app/pay"))) continue;
        body = QJsonDocument::fromJson(r.body.toUtf8()).object();
        // The body's own order, as sent.
        const QString text = r.body;
        // Positions are searched in the raw text because QJsonObject sorts its keys and loses the
        // sent order. The quotes keep "pid" from matching inside "mappedPid". A missing key gives
        // -1 and breaks the rising order, except for the first, whose value is checked below. Six
        // positions in all also mean that just one request was sent.
        for (const char *key : {"verificationData", "bid", "pid", "mappedPid", "name", "amount"})
            order << QString::number(text.indexOf(QStringLiteral("\"%1\"").arg(QLatin1String(key))));
    }
    ASSERT_EQ(order.size(), 6);
    for (int i = 1; i < order.size(); ++i) EXPECT_LT(order[i - 1].toInt(), order[i].toInt());
    EXPECT_EQ(body.value("method").toString(), QStringLiteral("appstore"));
    EXPECT_EQ(body.value("verificationData").toString(), QStringLiteral("receipt-t1"));
    EXPECT_EQ(body.value("mappedPid").toString(), QStringLiteral("12"));
    EXPECT_EQ(body.value("name").toString(), QStringLiteral("VIP Monthly"));
    EXPECT_EQ(body.value("amount").toString(), QStringLiteral(R"({"rmb": 3990, "usd": 1999})"));
}

TEST_F(StorePurchasesTest, ReceiptOfAnUnlistedProductStillGoesWithEmptyPlanFields) {
    const auto polled = root().account.lastStatusRefresh();
    // The product map has no "gone.year", so there is no plan to take the fields from. The user
    // has still paid, so the receipt must be sent and the purchase finished.
    deliver({purchase(Status::Purchased, QStringLiteral("t9"), QStringLiteral("gone.year"))});
    EXPECT_TRUE(test::waitUntil([&] { return root().account.lastStatusRefresh() != polled; }));
    EXPECT_EQ(world->store->completions(QStringLiteral("gone.year"), QStringLiteral("t9")), 1);
    QJsonObject body;
    for (const sim::LoggedRequest &r : sim->requests())
        if (r.target.startsWith(QLatin1String("/api/app/pay"))) body = QJsonDocument::fromJson(r.body.toUtf8()).object();
    for (const char *key : {"mappedPid", "name", "amount"}) EXPECT_EQ(body.value(key).toString(), QString()) << key;
}

TEST_F(StorePurchasesTest, CanceledAndFailedPurchasesCloseTheLoadingDialog) {
    struct Case {
        Status status;
        bool dialog;
    } cases[] = {{Status::Canceled, false}, {Status::Error, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        deliver({purchase(Status::Pending)});
        ASSERT_EQ(shownDialogs().size(), 1); // the loading dialog
        StorePurchase p = purchase(c.status);
        // Set for both cases, so the canceled one also shows that its error text is not put on
        // screen.
        p.error = QStringLiteral("declined");
        deliver({p});
        EXPECT_FALSE(root().purchases.purchaseLoadingShown());
        if (c.dialog) {
            ASSERT_EQ(shownDialogs().size(), 1);
            EXPECT_EQ(shownDialogs().last(), qMakePair(tr(QStringLiteral("iap_store_purchase_error")), QStringLiteral("declined")));
        } else {
            EXPECT_TRUE(shownDialogs().isEmpty());
        }
        EXPECT_EQ(completions(), 1);
        EXPECT_EQ(root().purchases.pendingPurchaseCount(), 0);
        EXPECT_FALSE(storedMap().has_value());
        closeDialogs();
        // Both cases use the same product and purchase id, so without this the second would count
        // two completions.
        world->store->completed.clear();
    }
    EXPECT_EQ(sim->requestCount(QStringLiteral("/api/app/pay")), 0);
}

TEST_F(StorePurchasesTest, RestoredPurchaseThatNoLongerAwaitsCompletionIsIgnored) {
    StorePurchase p = purchase(Status::Restored);
    // The helper sets this flag for every status but Pending, so it has to be cleared by hand.
    p.pendingCompletion = false;
    deliver({p});
    EXPECT_EQ(completions(), 0);
    EXPECT_EQ(sim->requestCount(QStringLiteral("/api/app/pay")), 0);
    EXPECT_TRUE(pending().isEmpty());
}

// An update handled while an earlier one waits for the backend finishes the
// same purchase first; the count stays at zero, never below.
TEST_F(StorePurchasesTest, OverlappingUpdatesCannotDriveThePendingCountBelowZero) {
    sim::Fault slow;
    slow.delayMs = 300;
    sim->setFault(QStringLiteral("/api/app/pay"), slow);
    int handled = 0;
    QObject::connect(&root().purchases, &StorePurchases::updateHandled, &root(), [&] { ++handled; });
    const auto polled = root().account.lastStatusRefresh();
    world->store->deliver({purchase(Status::Purchased)});
    // The cancel may go out only once the receipt has reached the backend; otherwise the two
    // updates might not overlap. The store is used directly because the fixture's deliver() would
    // wait for the first update to end.
    ASSERT_TRUE(test::waitUntil([&] { return sim->receivedCount(QStringLiteral("/api/app/pay")) == 1; }));
    world->store->deliver({purchase(Status::Canceled)});
    ASSERT_TRUE(test::waitUntil([&] { return handled == 2; }));
    EXPECT_EQ(completions(), 2);
    // Both updates complete the same purchase. It was pending once, so taking one off for each
    // completion would leave -1.
    EXPECT_EQ(root().purchases.pendingPurchaseCount(), 0);
    EXPECT_TRUE(pending().isEmpty());
    EXPECT_TRUE(test::waitUntil([&] { return root().account.lastStatusRefresh() != polled; }));
}

// Read-modify-writes of the secure map run in the order they were started:
// a removal is never undone by an increment started before it.
TEST_F(StorePurchasesTest, SecureMapUpdatesApplyInStartOrder) {
    StorePurchases &purchases = root().purchases;
    const StorePurchase p = purchase(Status::Purchased);
    auto first = purchases.countPurchaseAttempt(p, QStringLiteral("k"));
    auto second = purchases.countPurchaseAttempt(p, QStringLiteral("k"));
    auto removal = purchases.removePendingTransaction(QStringLiteral("k"));
    // This one uses another key on purpose: if it wrote back a map read before the removal, "k"
    // would return with it. Waiting for results starts only after all four calls are made, so they
    // can overlap.
    auto third = purchases.countPurchaseAttempt(p, QStringLiteral("other"));
    EXPECT_EQ(test::runTask(std::move(first)), 1);
    EXPECT_EQ(test::runTask(std::move(second)), 2);
    test::runTask(std::move(removal));
    EXPECT_EQ(test::runTask(std::move(third)), 1);
    const PendingTransactions map = pending();
    EXPECT_FALSE(map.contains(QStringLiteral("k")));
    EXPECT_EQ(map.value(QStringLiteral("other")).attempt, 1);
    // A damaged map reads as empty.
    test::runTask(root().secure.write(QStringLiteral("pendingTransactions"), QStringLiteral("[1,2")));
    EXPECT_TRUE(pending().isEmpty());
}

} // namespace
