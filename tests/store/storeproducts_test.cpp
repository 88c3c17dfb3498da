#include "store/storefixture.h"

#include "storedeps.h"
#include "app/foundation/apitext.h"
#include "app/store/storestate.h"

using namespace vesk;

namespace {

class StoreProductsTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // No window: an applied configuration then fetches nothing more
        // that could outlive the test's backend.
        root().router.setMounted(false);
    }
    StoreScreenDeps deps() { return test::storeDeps(root()); }
    // The store page as "store?showIAP=1" opens it, once the price list is in.
    std::unique_ptr<StoreState> open() {
        PlanRouteArgs args;
        args.showIAP = true;
        auto state = std::make_unique<StoreState>(deps(), args);
        EXPECT_TRUE(test::waitUntil([&] { return opened(); }));
        closeDialogs(); // the shop notice, when configured
        return state;
    }
    // The page's price list and configuration refresh are both in.
    bool opened() {
        return !root().plans.vipPlans().isEmpty() && !root().plans.loading() &&
               !root().api.freshness().inFlight(QStringLiteral("config"));
    }
    void useConfig(const QVariantMap &kv) { root().config.apply({{QStringLiteral("const"), QVariantMap{{QStringLiteral("kv"), kv}}}}); }
    const QList<FakeStoreFacility::Buy> &buys() const { return world->store->buys; }
    // Opens the page under each value of "no_iap_show_plan": the status line
    // and the number of regular cards.
    void checkSwitch(const char *noIapShowPlan, const QString &status, int regularCards) {
        SCOPED_TRACE(noIapShowPlan);
        useConfig({{QStringLiteral("no_iap_show_plan"), QLatin1String(noIapShowPlan)}});
        root().plans.resetPlans();
        auto page = open();
        EXPECT_EQ(page->storeProducts()->statusText(), status);
        EXPECT_EQ(page->storeProducts()->regularCards().size(), regularCards);
    }
};

TEST_F(StoreProductsTest, SignedOutTapShowsTheAccountPromptAndBuysNothing) {
    auto page = open();
    ASSERT_TRUE(page->storeProducts());
    ASSERT_FALSE(page->storeProducts()->vipCards().isEmpty());
    page->storeProducts()->tapCard(QStringLiteral("vip"), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !shownDialogs().isEmpty(); }));
    EXPECT_TRUE(buys().isEmpty());
    // Without a token the store is asked whether it sells, never for products.
    EXPECT_TRUE(world->store->queries.isEmpty());
}

TEST_F(StoreProductsTest, TapBuysOnceWithTheHashedAccountNameAndOneLoadingDialog) {
    world->store->products.first().subscriptionGroup = QStringLiteral("vip");
    signIn();
    auto page = open();
    StoreProductsState &products = *page->storeProducts();
    const QVariantList cards = products.vipCards();
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.first().toMap().value(QStringLiteral("price")).toString(), QStringLiteral("US\n$19.99"));
    products.tapCard(QStringLiteral("vip"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return root().purchases.purchaseLoadingShown() && !products.busy(); }));
    ASSERT_EQ(buys().size(), 1);
    EXPECT_EQ(buys().first().productId, QStringLiteral("vip.month"));
    EXPECT_EQ(buys().first().applicationUserName, md5Hex(QStringLiteral("101|vesk")));
    EXPECT_FALSE(buys().first().consumable); // a subscription
    EXPECT_FALSE(page->hasSelection());
    EXPECT_EQ(shownDialogs().size(), 1);

    // A second tap while the purchase's loading dialog is up buys nothing.
    products.tapCard(QStringLiteral("vip"), 0);
    products.tapCard(QStringLiteral("regular"), 0);
    EXPECT_EQ(buys().size(), 1);
    EXPECT_EQ(shownDialogs().size(), 1);
}

TEST_F(StoreProductsTest, RefusedBuyShowsTheStoreErrorAndLeavesNothingBehind) {
    world->store->buyOutcome = StoreBuyOutcome{false, QStringLiteral("Payments are disabled")};
    signIn();
    auto page = open();
    StoreProductsState &products = *page->storeProducts();
    products.tapCard(QStringLiteral("vip"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !shownDialogs().isEmpty(); }));
    EXPECT_EQ(shownDialogs().last(), qMakePair(tr(QStringLiteral("iap_store_purchase_error")), QStringLiteral("Payments are disabled")));
    EXPECT_EQ(shownDialogs().size(), 1);
    EXPECT_FALSE(root().purchases.purchaseLoadingShown());
    EXPECT_FALSE(products.busy());
    EXPECT_TRUE(buys().first().consumable);
}

TEST_F(StoreProductsTest, PurchaseAwaitingCompletionBlocksTheNextBuy) {
    signIn();
    auto page = open();
    auto subscription = root().purchases.subscribeToPurchaseUpdates();
    sim->setReason(QStringLiteral("/api/app/pay"), QStringLiteral("receipt_verification_error_retryable"), 1);
    deliver({purchase(StorePurchase::Status::Purchased)});
    closeDialogs();
    ASSERT_EQ(root().purchases.pendingPurchaseCount(), 1);
    page->storeProducts()->tapCard(QStringLiteral("vip"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return !shownDialogs().isEmpty(); }));
    EXPECT_EQ(shownDialogs().last(), qMakePair(tr(QStringLiteral("iap_pending_complete_purchase_title")),
                                               tr(QStringLiteral("iap_pending_complete_purchase_msg"))));
    EXPECT_TRUE(buys().isEmpty());
}

// Plans without a store product show only while "no_iap_show_plan" is on.
TEST_F(StoreProductsTest, ListsFollowTheNoIapSwitchWhileTheStoreSells) {
    world->store->available = true;
    signIn();
    checkSwitch("on", QString(), 2);
    checkSwitch("off", QString(), 1);
}

// Until the store answers the page says it is connecting; a store that
// cannot sell is named unavailable unless plain plans may show.
TEST_F(StoreProductsTest, StatusLineWhileTheStoreCannotSell) {
    world->store->available = false;
    signIn();
    useConfig({{QStringLiteral("no_iap_show_plan"), QStringLiteral("off")}});
    PlanRouteArgs args;
    args.showIAP = true;
    {
        StoreState page(deps(), args);
        EXPECT_EQ(page.storeProducts()->statusText(), tr(QStringLiteral("iap_store_connecting")));
        EXPECT_FALSE(page.storeProducts()->showLists());
        ASSERT_TRUE(test::waitUntil([&] { return opened() && root().plans.storeAvailable().has_value(); }));
    }
    checkSwitch("off", tr(QStringLiteral("iap_store_unavailable")), 0);
    checkSwitch("on", QString(), 2);
    EXPECT_TRUE(world->store->queries.isEmpty());
}

// A build not sold through the store keeps the web plan lists; the route's
// showIAP only asks the store whether it can sell.
TEST_F(StoreProductsTest, WebBuildKeepsThePlanListsAndOnlyAsksForAvailability) {
    root().context.setAppStoreMode(false);
    signIn();
    auto page = open();
    EXPECT_EQ(page->storeProducts(), nullptr);
    EXPECT_FALSE(page->vipCards().isEmpty());
    EXPECT_EQ(world->store->availabilityQuestions, 1);
    EXPECT_TRUE(world->store->queries.isEmpty());
    EXPECT_TRUE(buys().isEmpty());
    EXPECT_TRUE(root().plans.productMap().isEmpty());
}

} // namespace
